#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "symbols/label_table.h"
#include "symbols/messages.h"

namespace {

// What a scan of the entries from the front gives; the table's indexes must agree with it.
struct Scan {
  const LabelTable &table;

  std::size_t firstWithValue(std::uint32_t value) const {
    const auto &entries = table.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].value == value) return i;
    return LabelTable::npos;
  }
  std::size_t firstWithName(const std::string &name) const {
    const auto &entries = table.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return i;
    return LabelTable::npos;
  }
  std::uint32_t nonModel(std::uint32_t value) const {
    std::uint32_t count = 0;
    for (const LabelEntry &entry : table.entries())
      count += entry.value == value && entry.name != "MODEL" ? 1 : 0;
    return count;
  }
};

} // namespace

TEST(LabelTableIndex, AgreesWithAScanThroughAppendsSymbolLabelsAndRenames) {
  // Few names and values, so that names and values repeat, renames collide with existing names
  // and "MODEL" comes and goes; values above 0xFFFF take the other index.
  std::mt19937 rng(7);
  const std::vector<std::string> names = {"A", "B", "LBL0001", "MDL0001", "MODEL", "START", "X"};
  const std::vector<std::uint32_t> values = {0, 1, 2, 0xFFFF, 0x10000, 0x12345, 0xFFFFFFFF};
  LabelTable table;
  const Scan scan{table};
  for (int step = 0; step < 4000; ++step) {
    const std::string &name = names[rng() % names.size()];
    const std::uint32_t value = values[rng() % values.size()];
    const auto action = rng() % 3;
    if (action == 0 && !table.empty()) {
      table.rename(rng() % table.entries().size(), name);
    } else if (action == 1) {
      // A symbol-file label: refused under a taken name, a warning for a second one of a value.
      const bool taken = scan.firstWithName(name) != LabelTable::npos;
      const std::size_t countBefore = table.entries().size();
      const Message status = addSymbolLabel(table, name, name + " note", value);
      EXPECT_EQ(table.entries().size(), countBefore + (taken ? 0 : 1)) << "step " << step;
      const Message expected = taken                       ? Message::labelAlreadyDefined
                               : scan.nonModel(value) >= 2 ? Message::sameValueLabel
                                                           : Message::ok;
      ASSERT_EQ(status, expected) << "step " << step << " name " << name;
    } else {
      table.append(LabelEntry{.value = value, .name = name, .comment = name + " note"});
    }
    for (const std::uint32_t v : values) {
      ASSERT_EQ(table.firstWithValue(v), scan.firstWithValue(v)) << "step " << step;
      ASSERT_EQ(table.countNonModelWithValue(v), scan.nonModel(v)) << "step " << step;
    }
    for (const std::string &n : names) {
      const std::size_t first = scan.firstWithName(n);
      ASSERT_EQ(table.firstWithName(n), first) << "step " << step << " name " << n;
      if (first != LabelTable::npos) {
        EXPECT_EQ(&table.commentOfFirstNamed(table.entries()[first]),
                  &table.entries()[first].comment);
      }
    }
    if (step % 500 == 499) table.clear();
  }
}

TEST(LabelTableIndex, ManyDistinctNamesSurviveGrowthAndRenames) {
  // Past the first size of the name index, and with renames that move entries between names.
  LabelTable table;
  for (std::uint32_t i = 0; i < 70000; ++i)
    table.append(LabelEntry{.value = i, .name = "N" + std::to_string(i), .comment = ""});
  for (std::uint32_t i = 0; i < 70000; i += 7)
    table.rename(i, "R" + std::to_string(i));
  for (std::uint32_t i = 0; i < 70000; ++i) {
    const std::string expected = (i % 7 == 0 ? "R" : "N") + std::to_string(i);
    ASSERT_EQ(table.firstWithName(expected), i);
    ASSERT_EQ(table.firstWithValue(i), i);
  }
  EXPECT_EQ(table.firstWithName("N0"), LabelTable::npos);
  EXPECT_EQ(table.firstWithName("N7"), LabelTable::npos);
}
