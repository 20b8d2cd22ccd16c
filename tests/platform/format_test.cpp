/*
 * A fixed list, each power of two with the value one below it, and 1000 seeded random values are
 * each written at widths 1 to 8 by putHex and by appendHex and compared with snprintf.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/format.h"

namespace {

// The hand-made hex writers give what printf's "%0NX" gives, for values at every digit count
// and every width up to eight.
TEST(HexText, WritersMatchPrintf) {
  std::vector<std::uint32_t> values = {0, 1, 0xF, 0x10, 0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFFFFF};
  for (int bits = 1; bits < 32; ++bits) {
    values.push_back(std::uint32_t{1} << bits);
    values.push_back((std::uint32_t{1} << bits) - 1);
  }
  std::mt19937 random(61860);
  for (int i = 0; i < 1000; ++i)
    values.push_back(static_cast<std::uint32_t>(random()) >> (random() % 32));
  for (const std::uint32_t value : values) {
    for (int width = 1; width <= 8; ++width) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "%0*X", width, value);
      char out[16];
      const char *const end = putHex(out, value, width);
      EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)), expected)
          << value << " " << width;
      // The leading "x" shows that appendHex adds after what the string already holds instead of
      // replacing it.
      std::string appended = "x";
      appendHex(appended, value, width);
      EXPECT_EQ(appended, std::string("x") + expected) << value << " " << width;
    }
  }
}

} // namespace
