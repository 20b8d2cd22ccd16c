#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "platform/huge_page_arena.h"
#include "platform/zeroed_array.h"

namespace {

// Hands out heap blocks full of a pattern, as reused memory may be, and counts what is out.
class DirtyResource final : public std::pmr::memory_resource {
public:
  std::size_t bytesOut = 0;

private:
  void *do_allocate(std::size_t bytes, std::size_t alignment) override {
    void *block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    std::memset(block, 0xA5, bytes);
    bytesOut += bytes;
    return block;
  }
  void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override {
    bytesOut -= bytes;
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
    return this == &other;
  }
};

template <typename T> bool allZero(const ZeroedArray<T> &array) {
  for (std::size_t i = 0; i < array.size(); ++i)
    if (array[i] != 0) return false;
  return true;
}

} // namespace

// Every element reads zero, whatever the block held before: from a resource of used blocks, and
// from the arena after blocks of the same sizes were written and given back (the ordinary heap
// serves the small ones again).
TEST(ZeroedArray, StartsAllZeroFromAnyResource) {
  const std::vector<std::size_t> counts = {
      1, 7, 1000, std::size_t{1} << 14, std::size_t{1} << 16, std::size_t{1} << 19};
  DirtyResource dirty;
  HugePageArena arena;
  for (const std::size_t count : counts) {
    ZeroedArray<std::uint32_t> fromDirty(&dirty);
    fromDirty.assignZeroed(count);
    ASSERT_EQ(fromDirty.size(), count);
    EXPECT_TRUE(allZero(fromDirty)) << count;

    void *used = arena.allocate(count * 4, 4);
    std::memset(used, 0x5A, count * 4);
    arena.deallocate(used, count * 4, 4);
    ZeroedArray<std::uint32_t> fromArena(&arena);
    fromArena.assignZeroed(count);
    EXPECT_TRUE(allZero(fromArena)) << count;
    fromArena[count - 1] = 9;
    // A second assignment gives a fresh zero block.
    fromArena.assignZeroed(count);
    EXPECT_TRUE(allZero(fromArena)) << count;
  }
  EXPECT_EQ(dirty.bytesOut, 0u);
}

// Moving and swapping hand the block over; it goes back to its resource once, on release or
// with the last owner.
TEST(ZeroedArray, MovesSwapsAndReleasesItsBlockOnce) {
  DirtyResource dirty;
  {
    ZeroedArray<std::uint8_t> first(&dirty);
    first.assignZeroed(100);
    first[5] = 42;
    ZeroedArray<std::uint8_t> second(std::move(first));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 100u);
    EXPECT_EQ(second[5], 42);
    ZeroedArray<std::uint8_t> third(&dirty);
    third.assignZeroed(10);
    third.swap(second);
    EXPECT_EQ(third[5], 42);
    EXPECT_EQ(second.size(), 10u);
    second = std::move(third);
    EXPECT_EQ(second.size(), 100u);
    EXPECT_EQ(dirty.bytesOut, 100u);
    second.release();
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(dirty.bytesOut, 0u);
    second.assignZeroed(3);
  }
  EXPECT_EQ(dirty.bytesOut, 0u);
}
