#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/text_pool.h"

// Kept texts stay in place and unchanged while many more are added, across chunk boundaries and
// for texts larger than a chunk; a moved pool keeps them too.
TEST(TextPool, KeptTextsStayInPlaceAcrossChunksAndMoves) {
  TextPool pool;
  std::vector<std::string> originals;
  std::vector<std::string_view> kept;
  for (int i = 0; i < 60000; ++i) {
    std::string text = "LABEL" + std::to_string(i);
    if (i % 997 == 0)
      text.append(static_cast<std::size_t>(i % 3) << 20, static_cast<char>('a' + i % 26));
    kept.push_back(pool.keep(text));
    originals.push_back(std::move(text));
  }
  EXPECT_TRUE(pool.keep("").empty());
  TextPool moved = std::move(pool);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(kept[i], originals[i]) << i;
    ASSERT_NE(kept[i].data(), originals[i].data());
  }
  // Texts never overlap: each starts after the previous one's end within a chunk, or elsewhere.
  for (std::size_t i = 1; i < kept.size(); ++i) {
    const char *prev = kept[i - 1].data();
    const char *cur = kept[i].data();
    ASSERT_TRUE(cur >= prev + kept[i - 1].size() || cur + kept[i].size() <= prev) << i;
  }
  moved.release();
  EXPECT_EQ(moved.keep("again"), "again");
}

// Every length a copy may take a different way for (short words, single bytes, long texts), one
// after the other: each text comes back whole and none spills into its neighbours.
TEST(TextPool, TextsOfEveryShortLengthComeBackWhole) {
  TextPool pool;
  std::vector<std::string> originals;
  std::vector<std::string_view> kept;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (char first : {'a', 'A'}) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
      kept.push_back(pool.keep(text));
      originals.push_back(std::move(text));
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i)
    ASSERT_EQ(kept[i], originals[i]) << i;
}
