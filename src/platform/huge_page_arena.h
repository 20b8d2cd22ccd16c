#pragma once

#include <cstddef>
#include <memory_resource>

/// Memory for the large tables of a run (label entries, address and name indexes, the
/// assembler's source and lists). The tables are std::pmr containers; a run makes one arena and
/// hands it to each table it makes, and the process's default resource is left as it is.
///
/// Where the system allows, every block of 64 KiB or more is asked to be backed by huge pages: a
/// dense 64 KiB image fills tables of megabytes, and on machines where a page fault is dear
/// (virtual machines) one fault per 2 MiB instead of one per 4 KiB saves more time than any code
/// path. Blocks up to 1 MiB share such pages; larger ones are mappings of their own. Smaller
/// requests, and all of them in sanitizer builds (whose heap watches its blocks) or where huge
/// pages cannot be asked for, go to the ordinary heap.
///
/// An arena serves one thread, and must outlive the blocks it gave.
class HugePageArena final : public std::pmr::memory_resource {
public:
  HugePageArena() = default;
  HugePageArena(const HugePageArena &) = delete;
  HugePageArena &operator=(const HugePageArena &) = delete;

  /// A block whose bytes all read zero: the arena's own blocks are fresh mappings and start out
  /// so; a block of the ordinary heap is cleared.
  void *allocateZeroed(std::size_t bytes, std::size_t alignment);

private:
  struct SharedPage;

  void *do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
    return this == &other;
  }
  void *allocateShared(std::size_t bytes);
  void freeShared(void *block) noexcept;

  /// The huge page that blocks up to 1 MiB are cut from, nullptr before the first.
  SharedPage *current_ = nullptr;
};
