#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "symbols/name_index.h"

namespace {

// A table of names as the index sees it: entries by index, some of them filed.
struct Names {
  std::vector<std::string> names;
  std::string_view operator()(std::size_t index) const { return names[index]; }
};

} // namespace

TEST(NameIndex, AgreesWithAMapThroughAddsReplacementsAndErasures) {
  // Few distinct names, so that erasures happen in long probe runs and names come back; then
  // past the first size of the index, so that it grows with names in it.
  for (const std::size_t distinct : {std::size_t{50}, std::size_t{40000}}) {
    std::mt19937 rng(static_cast<std::uint32_t>(distinct));
    Names table;
    NameIndex index(rng());
    std::map<std::string, std::size_t> model;
    for (int step = 0; step < 120000; ++step) {
      const std::string name = "N" + std::to_string(rng() % distinct);
      index.reserveOne(table);
      const NameIndex::Probe probe = index.probe(name, table);
      const auto it = model.find(name);
      ASSERT_EQ(probe.entry, it == model.end() ? NameIndex::npos : it->second) << step;
      if (it == model.end()) {
        table.names.push_back(name);
        index.add(probe, table.names.size() - 1);
        model[name] = table.names.size() - 1;
      } else if (rng() % 2 == 0) {
        table.names.push_back(name);
        index.replace(probe, table.names.size() - 1);
        it->second = table.names.size() - 1;
      } else {
        index.erase(probe, table);
        model.erase(it);
      }
      ASSERT_EQ(index.size(), model.size());
    }
    for (std::size_t i = 0; i < distinct; ++i) {
      const std::string name = "N" + std::to_string(i);
      const auto it = model.find(name);
      ASSERT_EQ(index.find(name, table), it == model.end() ? NameIndex::npos : it->second);
    }
    index.clear();
    EXPECT_EQ(index.find("N0", table), NameIndex::npos);
  }
}

TEST(NameIndex, HashDependsOnTheSeedAndOnEveryCharacter) {
  // Names of every length to 17 that differ in one character, in each place, under two seeds.
  for (std::size_t length = 1; length <= 17; ++length) {
    const std::string base(length, 'A');
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'B';
      EXPECT_NE(nameHash(base, 1), nameHash(other, 1)) << length << " " << at;
    }
    EXPECT_NE(nameHash(base, 1), nameHash(base, 2)) << length;
  }
}
