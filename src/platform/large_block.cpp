#include "platform/large_block.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && !defined(SC_ORDINARY_HEAP)
#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

} // namespace

void *allocateLargeBlock(std::size_t bytes) {
  if (bytes == 0 || bytes > static_cast<std::size_t>(-1) / 2) return nullptr;
  const std::size_t length = roundUp(bytes, hugePage);
  // Map one huge page more than needed and keep the aligned part, so that every 2 MiB of the
  // block can be one huge page.
  void *mapped =
      mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = roundUp(first, hugePage);
  if (start != first) munmap(mapped, start - first);
  const std::uintptr_t end = first + length + hugePage;
  if (end != start + length) munmap(reinterpret_cast<void *>(start + length), end - start - length);
  // Only advice: where huge pages are not to be had, the block is ordinary memory.
  madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(start);
}

void freeLargeBlock(void *block, std::size_t bytes) noexcept {
  if (block != nullptr) munmap(block, roundUp(bytes, hugePage));
}

#else

void *allocateLargeBlock(std::size_t bytes) {
  return bytes == 0 ? nullptr : std::calloc(bytes, 1);
}

void freeLargeBlock(void *block, std::size_t) noexcept {
  std::free(block);
}

#endif
