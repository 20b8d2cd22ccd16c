#include "platform/huge_page_arena.h"

#include <cstdint>
#include <cstring>
#include <new>

// Sanitizer builds keep the ordinary heap, whose blocks the sanitizer watches.
#if defined(__SANITIZE_ADDRESS__)
#define SC_ORDINARY_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SC_ORDINARY_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(SC_ORDINARY_HEAP)
#include <sys/mman.h>
#define SC_HUGE_PAGES 1
#endif

namespace {

/// Requests from this size on are served by the arena; smaller ones by the ordinary heap.
constexpr std::size_t arenaThreshold = std::size_t{1} << 16;
constexpr std::size_t hugePage = std::size_t{2} << 20;
// Blocks up to this size share huge pages: the index tables of a run are a few hundred KiB
// each, and every huge page touched costs the zeroing of 2 MiB.
constexpr std::size_t sharedLimit = hugePage / 2;
constexpr std::size_t sharedAlignment = 64;

std::size_t roundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

std::pmr::memory_resource &ordinaryHeap() {
  return *std::pmr::new_delete_resource();
}

#if defined(SC_HUGE_PAGES)
constexpr bool hugePagesMayBeAskedFor = true;
#else
constexpr bool hugePagesMayBeAskedFor = false;
#endif

bool servedByArena(std::size_t bytes, std::size_t alignment) {
  return hugePagesMayBeAskedFor && bytes >= arenaThreshold &&
         bytes <= static_cast<std::size_t>(-1) / 2 && alignment <= sharedAlignment;
}

#if defined(SC_HUGE_PAGES)
// Maps length bytes (a multiple of hugePage) starting on a huge-page boundary; throws
// std::bad_alloc when the system has no room.
void *mapHugeAligned(std::size_t length) {
  // Map one huge page more than needed and keep the aligned part, so that every 2 MiB of the
  // block can be one huge page.
  void *mapped =
      mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = roundUp(first, hugePage);
  if (start != first) munmap(mapped, start - first);
  const std::uintptr_t end = first + length + hugePage;
  if (end != start + length) munmap(reinterpret_cast<void *>(start + length), end - start - length);
  // Only advice: where huge pages are not to be had, the block is ordinary memory.
  madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(start);
}

void unmap(void *block, std::size_t length) noexcept {
  munmap(block, length);
}
#else
void *mapHugeAligned(std::size_t) {
  throw std::bad_alloc();
}

void unmap(void *, std::size_t) noexcept {}
#endif

} // namespace

// A huge page cut into blocks from the front. Its header counts the blocks still in use; the
// page is unmapped when the last one is freed, so freed space is never handed out again and
// every block starts out zero.
struct HugePageArena::SharedPage {
  std::size_t used;
  std::size_t live;
};

void *HugePageArena::allocateZeroed(std::size_t bytes, std::size_t alignment) {
  void *const block = allocate(bytes, alignment);
  if (!servedByArena(bytes, alignment)) std::memset(block, 0, bytes);
  return block;
}

void *HugePageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (!servedByArena(bytes, alignment)) return ordinaryHeap().allocate(bytes, alignment);
  if (bytes <= sharedLimit) return allocateShared(bytes);
  return mapHugeAligned(roundUp(bytes, hugePage));
}

void HugePageArena::do_deallocate(void *block, std::size_t bytes, std::size_t alignment) {
  if (!servedByArena(bytes, alignment))
    ordinaryHeap().deallocate(block, bytes, alignment);
  else if (bytes <= sharedLimit)
    freeShared(block);
  else
    unmap(block, roundUp(bytes, hugePage));
}

void *HugePageArena::allocateShared(std::size_t bytes) {
  const std::size_t size = roundUp(bytes, sharedAlignment);
  if (current_ == nullptr || hugePage - current_->used < size) {
    // The page whose blocks are all freed already went; the one still in use stays until then.
    auto *page = static_cast<SharedPage *>(mapHugeAligned(hugePage));
    page->used = roundUp(sizeof(SharedPage), sharedAlignment);
    page->live = 0;
    current_ = page;
  }
  void *block = reinterpret_cast<char *>(current_) + current_->used;
  current_->used += size;
  ++current_->live;
  return block;
}

void HugePageArena::freeShared(void *block) noexcept {
  auto *page =
      reinterpret_cast<SharedPage *>(reinterpret_cast<std::uintptr_t>(block) & ~(hugePage - 1));
  if (--page->live != 0) return;
  if (page == current_) current_ = nullptr;
  unmap(page, hugePage);
}
