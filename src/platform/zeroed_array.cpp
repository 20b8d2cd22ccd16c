/*
 * Hands out zeroed blocks: a HugePageArena zeroes its own blocks, and any other resource's block
 * is cleared with memset.
 */
#include "platform/zeroed_array.h"

#include <cstring>

#include "platform/huge_page_arena.h"

void *allocateZeroed(std::pmr::memory_resource &memory, std::size_t bytes, std::size_t alignment) {
  if (auto *const arena = dynamic_cast<HugePageArena *>(&memory))
    return arena->allocateZeroed(bytes, alignment);
  void *const block = memory.allocate(bytes, alignment);
  std::memset(block, 0, bytes);
  return block;
}
