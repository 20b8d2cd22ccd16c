#include "platform/large_block.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && !defined(SC_ORDINARY_HEAP)
#include <mutex>
#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
// Blocks up to this size share huge pages: the index tables of a run are a few hundred KiB
// each, and every huge page touched costs the zeroing of 2 MiB.
constexpr std::size_t sharedLimit = hugePage / 2;
constexpr std::size_t sharedAlignment = 64;

std::size_t roundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

// Maps length bytes (a multiple of hugePage) starting on a huge-page boundary.
void *mapHugeAligned(std::size_t length) {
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

// A huge page cut into blocks from the front. Its header counts the blocks still in use; the
// page is unmapped when the last one is freed, so freed space is never handed out again and
// every block starts out zero.
struct SharedChunk {
  std::size_t used;
  std::size_t live;
};

std::mutex sharedMutex;
SharedChunk *currentChunk = nullptr;

void *allocateShared(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(sharedMutex);
  const std::size_t size = roundUp(bytes, sharedAlignment);
  if (currentChunk == nullptr || hugePage - currentChunk->used < size) {
    void *page = mapHugeAligned(hugePage);
    if (page == nullptr) return nullptr;
    // The page whose blocks are all freed already went; the one still in use stays until then.
    auto *chunk = static_cast<SharedChunk *>(page);
    chunk->used = roundUp(sizeof(SharedChunk), sharedAlignment);
    chunk->live = 0;
    currentChunk = chunk;
  }
  void *block = reinterpret_cast<char *>(currentChunk) + currentChunk->used;
  currentChunk->used += size;
  ++currentChunk->live;
  return block;
}

void freeShared(void *block) noexcept {
  const std::lock_guard<std::mutex> lock(sharedMutex);
  auto *chunk =
      reinterpret_cast<SharedChunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(hugePage - 1));
  if (--chunk->live != 0) return;
  if (chunk == currentChunk) currentChunk = nullptr;
  munmap(chunk, hugePage);
}

} // namespace

void *allocateLargeBlock(std::size_t bytes) {
  if (bytes == 0 || bytes > static_cast<std::size_t>(-1) / 2) return nullptr;
  if (bytes <= sharedLimit) return allocateShared(bytes);
  return mapHugeAligned(roundUp(bytes, hugePage));
}

void freeLargeBlock(void *block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes <= sharedLimit)
    freeShared(block);
  else
    munmap(block, roundUp(bytes, hugePage));
}

#else

void *allocateLargeBlock(std::size_t bytes) {
  return bytes == 0 ? nullptr : std::calloc(bytes, 1);
}

void freeLargeBlock(void *block, std::size_t) noexcept {
  std::free(block);
}

#endif
