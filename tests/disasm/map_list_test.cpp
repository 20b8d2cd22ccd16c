// The map list that ends a listing: every label in table order, two a line, each name padded
// to sixteen columns.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/exit_status.h"
#include "platform/memory_platform.h"
#include "test_support.h"

namespace {

/// The map entries as printf lays them out: " %-16s:   %04Xh", then eight spaces after an
/// entry in the left column and a line end after one in the right; an odd count ends its line.
std::string plainMap(const std::vector<std::string> &names, const std::vector<unsigned> &values) {
  std::string text;
  char entry[128];
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::snprintf(entry, sizeof entry, " %-16s:   %04Xh%s", names[i].c_str(), values[i],
                  i % 2 == 0 ? "        " : "\n");
    text += entry;
  }
  if (names.size() % 2 != 0) text += '\n';
  return text;
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(MapList, PadsEveryNameLengthToItsField) {
  // Names of every length a symbol file allows (1 to 16), in a count that is odd and then even.
  for (const std::size_t count : {std::size_t{15}, std::size_t{16}}) {
    std::vector<std::string> names;
    std::vector<unsigned> values;
    std::string symbols;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = "N" + std::string(i, static_cast<char>('A' + i % 26));
      const unsigned value =
          0x8000 + static_cast<unsigned>(i) * 0x1111; // past $FFFF from the ninth
      // A plain number stops at $FFFF; larger values are sums.
      symbols +=
          name + " EQU " +
          (value <= 0xFFFF ? std::to_string(value) : "$FFFF+" + std::to_string(value - 0xFFFF)) +
          "\r\n";
      names.push_back(std::move(name));
      values.push_back(value);
    }
    MemoryPlatform platform;
    platform.putFile("prog.bin", std::string(4, '\x37'));
    platform.putFile("symbol.h", symbols);
    ASSERT_EQ(exitCode(runTool({"sc61860dis", "prog.bin", "/adr", "0"}, platform)), 0)
        << platform.out;
    const std::string listing = withoutCarriageReturns(platform.fileText("prog.lst"));
    const std::string rule(66, '-');
    const std::size_t mapStart = listing.find(rule + "\n");
    const std::size_t mapEnd = listing.find("\n START ADDRESS");
    ASSERT_NE(mapStart, std::string::npos) << listing;
    ASSERT_NE(mapEnd, std::string::npos) << listing;
    const std::size_t bodyStart = mapStart + rule.size() + 1;
    EXPECT_EQ(listing.substr(bodyStart, mapEnd - bodyStart), plainMap(names, values))
        << "count " << count;
  }
}

} // namespace
