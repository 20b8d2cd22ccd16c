#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "platform/huge_page_arena.h"

namespace {

bool allAre(const unsigned char *block, std::size_t bytes, unsigned char value) {
  return std::all_of(block, block + bytes, [value](unsigned char c) { return c == value; });
}

} // namespace

TEST(HugePageArena, BlocksAreDisjointAndKeepTheirBytesUntilFreedInAnyOrder) {
  // Sizes for the ordinary heap, sizes that share huge pages, one that fills a page, and one
  // that needs a mapping of its own.
  const std::vector<std::size_t> sizes = {1,
                                          64,
                                          1000,
                                          std::size_t{1} << 16,
                                          std::size_t{1} << 18,
                                          std::size_t{1} << 19,
                                          std::size_t{1} << 20,
                                          (std::size_t{1} << 20) + 1,
                                          std::size_t{5} << 20};
  HugePageArena arena;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<unsigned char *, std::size_t>> blocks;
    for (const std::size_t bytes : sizes) {
      auto *block = static_cast<unsigned char *>(arena.allocate(bytes, alignof(std::max_align_t)));
      ASSERT_NE(block, nullptr) << bytes;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << bytes;
      std::memset(block, static_cast<int>(blocks.size() + 1), bytes);
      blocks.emplace_back(block, bytes);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      for (std::size_t j = i + 1; j < blocks.size(); ++j) {
        const auto [a, aBytes] = blocks[i];
        const auto [b, bBytes] = blocks[j];
        EXPECT_TRUE(a + aBytes <= b || b + bBytes <= a) << i << " overlaps " << j;
      }
    }
    // Free in a different order each round, so that shared pages empty at different times; a
    // page given back while one of its blocks is in use would show in the blocks freed later.
    std::vector<std::size_t> order(blocks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    if (round == 1) std::reverse(order.begin(), order.end());
    if (round == 2) std::rotate(order.begin(), order.begin() + 3, order.end());
    for (const std::size_t i : order) {
      const auto [block, bytes] = blocks[i];
      EXPECT_TRUE(allAre(block, bytes, static_cast<unsigned char>(i + 1))) << "round " << round;
      arena.deallocate(block, bytes, alignof(std::max_align_t));
    }
  }
}

TEST(HugePageArena, ServesThePmrContainersGivenItAndLeavesTheDefaultAlone) {
  std::pmr::memory_resource *before = std::pmr::get_default_resource();
  HugePageArena arena;
  {
    std::pmr::vector<std::uint32_t> table(std::size_t{1} << 20, &arena);
    EXPECT_EQ(table.get_allocator().resource(), &arena);
    table.back() = 7;
    std::pmr::vector<std::uint32_t> grown(std::size_t{1} << 21, table.get_allocator());
    std::copy(table.begin(), table.end(), grown.begin());
    table.swap(grown);
    EXPECT_EQ(table[(std::size_t{1} << 20) - 1], 7u);
    EXPECT_EQ(std::pmr::get_default_resource(), before);
  }
  EXPECT_EQ(std::pmr::get_default_resource(), before);
}
