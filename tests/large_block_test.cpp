#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/large_block.h"

namespace {

bool allZero(const unsigned char *block, std::size_t bytes) {
  return std::all_of(block, block + bytes, [](unsigned char c) { return c == 0; });
}

} // namespace

TEST(LargeBlock, BlocksAreZeroDisjointAndZeroAgainAfterTheirSpaceIsFreed) {
  // Sizes that share huge pages, one that fills a page, and one that needs a mapping of its own.
  const std::vector<std::size_t> sizes = {1,
                                          64,
                                          1000,
                                          std::size_t{1} << 18,
                                          std::size_t{1} << 19,
                                          std::size_t{1} << 20,
                                          (std::size_t{1} << 20) + 1,
                                          std::size_t{5} << 20};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<unsigned char *, std::size_t>> blocks;
    for (const std::size_t bytes : sizes) {
      auto *block = static_cast<unsigned char *>(allocateLargeBlock(bytes));
      ASSERT_NE(block, nullptr) << bytes;
      EXPECT_TRUE(allZero(block, bytes)) << "round " << round << " size " << bytes;
      // Dirty every byte: a block handed out again without clearing would show it next round.
      std::memset(block, 0xA5, bytes);
      blocks.emplace_back(block, bytes);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      for (std::size_t j = i + 1; j < blocks.size(); ++j) {
        const auto [a, aBytes] = blocks[i];
        const auto [b, bBytes] = blocks[j];
        EXPECT_TRUE(a + aBytes <= b || b + bBytes <= a) << i << " overlaps " << j;
      }
    }
    // Free in a different order each round, so that pages empty at different times.
    if (round == 1) std::reverse(blocks.begin(), blocks.end());
    if (round == 2) std::rotate(blocks.begin(), blocks.begin() + 3, blocks.end());
    for (const auto &[block, bytes] : blocks)
      freeLargeBlock(block, bytes);
  }
}
