/*
 * Manages the image buffer: allocate gives a fresh zeroed buffer, reset frees it, and refusalText
 * turns a write refusal into the message the run prints.
 */
#include "image/memory_image.h"

#include <new>

bool MemoryImage::allocate(std::uint32_t bytes) {
  if (bytes == 0) return false;
  try {
    data.assign(bytes, 0);
  } catch (const std::bad_alloc &) {
    // After a failed allocation the buffer is empty and capacity is 0, so data.size() still equals
    // capacity.
    data.clear();
    capacity = 0;
    return false;
  }
  capacity = bytes;
  return true;
}

void MemoryImage::reset() {
  data.clear();
  data.shrink_to_fit();
  capacity = length = start = end = execute = 0;
}

std::string_view refusalText(WriteRefusal refusal) {
  switch (refusal) {
  case WriteRefusal::none:
    return {};
  case WriteRefusal::noBytes:
    return "no bytes to write";
  case WriteRefusal::pastLastAddress:
    return "the image runs past address &FFFF";
  }
  return {};
}
