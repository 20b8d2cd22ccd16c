/*
 * Takes the room from its own arena, 64-byte aligned, and returns it with the same size and
 * alignment; equalsFile rejects on size via fstat before reading the file through the caller's
 * scratch.
 */
#include "platform/held_output.h"

#include "platform/file_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t alignment = 64;

} // namespace

HeldOutput::HeldOutput(std::size_t limit)
    : limit_(limit), room_(static_cast<char *>(memory_.allocate(limit, alignment))) {}

HeldOutput::~HeldOutput() {
  memory_.deallocate(room_, limit_, alignment);
}

bool HeldOutput::equalsFile(int fd, char *scratch, std::size_t scratchSize) const {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) != size_)
    return false;
  for (std::size_t at = 0; at < size_; at += scratchSize) {
    // The last chunk is short: 10 bytes with scratch 4 compare 4, 4, then 2.
    const std::size_t n = std::min(scratchSize, size_ - at);
    if (!readAt(fd, scratch, n, static_cast<off_t>(at)) || std::memcmp(scratch, room_ + at, n) != 0)
      return false;
  }
  return true;
}
