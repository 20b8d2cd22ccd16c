/*
 * Tests DataAreaTable: add refuses a start inside an area already held, find answers with the
 * first declared area covering an address, areas whose end wraps past 2^32 or whose length is zero
 * cover nothing, and clear empties it. A plain scan over the accepted areas is the reference, for
 * seeded random declarations and for fixed spans reaching over earlier ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "message_support.h"
#include "symbols/data_area_table.h"
#include "symbols/messages.h"

namespace {

// What a walk over the areas in declaration order answers, with 32-bit wrap-around.
const DataArea *scanFor(const std::vector<DataArea> &areas, std::uint32_t address) {
  for (const DataArea &area : areas) {
    // The end is computed in 32 bits and may wrap: start 0xFFFFFFF0 with length 0x20 gives end
    // 0x10, and then no address meets both comparisons, so such an area, like one of length zero,
    // matches nothing.
    const std::uint32_t end = area.start + area.length;
    if (area.start <= address && address < end) return &area;
  }
  return nullptr;
}

std::uint32_t startOf(const DataAreaTable &table, std::uint32_t address) {
  const DataArea *area = table.find(address);
  // A missing area becomes 0xDEAD so that one EXPECT_EQ checks presence and start together; no
  // area in these tests starts there.
  return area == nullptr ? 0xDEADu : area->start;
}

} // namespace

TEST(DataAreaTable, NewStartInsideAnEarlierAreaIsRefused) {
  struct Case {
    std::uint32_t start;
    Message status;
  };
  // Only the new start is checked against the area 0x1000..0x10FF: its first and last byte are
  // refused, 0x1100 just past it is accepted, and so is 0x0FFF although its 0x10 bytes reach into
  // it.
  const Case cases[] = {{0x1000, Message::areaAlreadyDefined},
                        {0x1050, Message::areaAlreadyDefined},
                        {0x10FF, Message::areaAlreadyDefined},
                        {0x1100, Message::ok},
                        {0x0FFF, Message::ok}};
  for (const Case &c : cases) {
    DataAreaTable table;
    ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x1000, 0x100, 0), Message::ok);
    EXPECT_EQ(table.add(DataAreaKind::Words, c.start, 0x10, 2), c.status) << c.start;
    // A refused add leaves the table unchanged.
    EXPECT_EQ(table.areas().size(), c.status == Message::ok ? 2u : 1u);
  }
}

TEST(DataAreaTable, OverlappingAreasAnswerWithTheFirstDeclared) {
  DataAreaTable table;
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x1000, 0x100, 0), Message::ok);
  ASSERT_EQ(table.add(DataAreaKind::Text, 0x0F00, 0x300, 0), Message::ok); // covers the first one
  EXPECT_EQ(startOf(table, 0x0EFF), 0xDEADu);
  EXPECT_EQ(startOf(table, 0x0F00), 0x0F00u);
  EXPECT_EQ(startOf(table, 0x0F80), 0x0F00u);
  // Inside 0x1000..0x10FF both areas cover the address and the earlier Bytes area wins; outside it
  // the later one answers.
  EXPECT_EQ(startOf(table, 0x1000), 0x1000u);
  EXPECT_EQ(startOf(table, 0x10FF), 0x1000u);
  EXPECT_EQ(startOf(table, 0x1100), 0x0F00u);
  EXPECT_EQ(startOf(table, 0x11FF), 0x0F00u);
  EXPECT_EQ(startOf(table, 0x1200), 0xDEADu);

  const DataArea *area = table.find(0x1000);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->kind, DataAreaKind::Bytes);
  EXPECT_EQ(area->length, 0x100u);
  EXPECT_EQ(table.find(0x0F00)->kind, DataAreaKind::Text);
}

TEST(DataAreaTable, AreaBoundaries) {
  DataAreaTable table;
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.find(0xFFFFFFFFu), nullptr);

  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x2000, 1, 0), Message::ok);
  EXPECT_EQ(startOf(table, 0x1FFF), 0xDEADu);
  EXPECT_EQ(startOf(table, 0x2000), 0x2000u);
  EXPECT_EQ(startOf(table, 0x2001), 0xDEADu);

  // Above 16 bits nothing is reduced.
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x12345, 0x10, 0), Message::ok);
  EXPECT_EQ(startOf(table, 0x12345), 0x12345u);
  EXPECT_EQ(startOf(table, 0x2345), 0xDEADu);

  // Up to the last 32-bit address.
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0xFFFFFF00u, 0xFF, 0), Message::ok);
  // 0xFFFFFF00 plus 0xFF ends at 0xFFFFFFFF, which is therefore just past the area and not in it.
  EXPECT_EQ(startOf(table, 0xFFFFFFFEu), 0xFFFFFF00u);
  EXPECT_EQ(startOf(table, 0xFFFFFFFFu), 0xDEADu);
}

TEST(DataAreaTable, AreasThatWrapOrAreEmptyHoldNothing) {
  DataAreaTable table;
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0xFFFFFFF0u, 0x20, 0), Message::ok); // end wraps
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0xFFFFFF00u, 0x100, 0),
            Message::ok); // end is exactly 2^32
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x3000, 0, 0), Message::ok);
  for (const std::uint32_t address : {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFF00u, 0x0u, 0x5u, 0x3000u})
    EXPECT_EQ(table.find(address), nullptr) << address;
  // So a later area may start there.
  EXPECT_EQ(table.add(DataAreaKind::Bytes, 0xFFFFFFF8u, 4, 0), Message::ok);
  // The zero-length area at 0x3000 covers nothing, so the same start is accepted again.
  EXPECT_EQ(table.add(DataAreaKind::Bytes, 0x3000, 4, 0), Message::ok);
  EXPECT_EQ(startOf(table, 0xFFFFFFF9u), 0xFFFFFFF8u);
  EXPECT_EQ(startOf(table, 0x3003), 0x3000u);
}

TEST(DataAreaTable, IndexAgreesWithAScanInDeclarationOrder) {
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    DataAreaTable table;
    std::vector<DataArea> declared;
    // Starts cluster near 0 and near the top so that overlaps and wrap-around both occur.
    auto pick = [&] {
      const std::uint32_t near = std::uniform_int_distribution<std::uint32_t>(0, 0x200)(random);
      return (random() & 1) != 0 ? near : 0xFFFFFFFFu - near;
    };
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t start = pick();
      // One length in eight is raised by 0x7FFFFFF0, so areas starting near 0 reach far up and
      // those near the top wrap and cover nothing.
      const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(0, 0x100)(random) +
                                   ((random() % 8) == 0 ? 0x7FFFFFF0u : 0u);
      // The table refuses a start exactly when the scan finds it inside an accepted area; only
      // accepted areas go into declared, keeping the two in step.
      const Message expected =
          scanFor(declared, start) != nullptr ? Message::areaAlreadyDefined : Message::ok;
      ASSERT_EQ(table.add(DataAreaKind::Bytes, start, length, 0), expected);
      if (expected == Message::ok)
        declared.push_back(DataArea{DataAreaKind::Bytes, start, length, 0});
    }
    std::vector<std::uint32_t> probes;
    for (const DataArea &area : declared) {
      // Adding 0xFFFFFFFF wraps to start minus one, so each area is probed at start-1, start,
      // start+1, end-1 and end.
      for (const std::uint32_t delta : {0u, 1u, 0xFFFFFFFFu})
        probes.push_back(area.start + delta);
      probes.push_back(area.start + area.length);
      probes.push_back(area.start + area.length - 1);
    }
    for (int i = 0; i < 200; ++i)
      probes.push_back(pick());
    for (const std::uint32_t address : probes) {
      const DataArea *expected = scanFor(declared, address);
      const DataArea *found = table.find(address);
      // The two pointers lead into different storage, so presence, start and length are compared
      // instead of addresses.
      ASSERT_EQ(found == nullptr, expected == nullptr) << address;
      if (found != nullptr) {
        EXPECT_EQ(found->start, expected->start) << address;
        EXPECT_EQ(found->length, expected->length) << address;
      }
    }
  }
}

TEST(DataAreaTable, ClearEmptiesTheTable) {
  DataAreaTable table;
  ASSERT_EQ(table.add(DataAreaKind::Bytes, 0x1000, 0x10, 0), Message::ok);
  table.clear();
  EXPECT_TRUE(table.areas().empty());
  EXPECT_EQ(table.find(0x1000), nullptr);
  // Clear also forgets the area that would have refused a start of 0x1008.
  EXPECT_EQ(table.add(DataAreaKind::Bytes, 0x1008, 0x10, 0), Message::ok);
  EXPECT_EQ(startOf(table, 0x1000), 0xDEADu);
  EXPECT_EQ(startOf(table, 0x1008), 0x1008u);
}

// Later areas reaching over what earlier ones own: whole groups of 64 addresses, whole runs of
// 4096, partly owned groups, and the step from 0xFFFF to 0x10000.
TEST(DataAreaTable, AreasOverOwnedStretchesAgreeWithAScan) {
  struct Span {
    std::uint32_t start;
    std::uint32_t length;
  };
  // Every span starts outside the earlier ones, so each add must succeed; 0x1F00 with 0x1200
  // covers 0x1F00..0x30FF over the area at 0x2000, which still answers for 0x2000..0x2FFF.
  const std::vector<std::vector<Span>> scenarios = {
      {{0x2000, 0x1000}, {0x1F00, 0x1200}},
      {{0x3000, 0x2000}, {0x1000, 0x1000}, {0x0FFF, 0x4002}, {0x0F00, 0x8000}},
      {{0x1040, 0x40}, {0x1010, 0x20}, {0x1000, 0x100}, {0x0FC1, 0x200}},
      {{0x1001, 0x3E}, {0x1000, 0x1040}, {0x0001, 0x1}, {0x0000, 0xFFFF}},
      {{0xF000, 0x1000}, {0x10000, 0x10}, {0xEFFF, 0x1100}, {0xE000, 0x2020}},
  };
  for (const auto &spans : scenarios) {
    DataAreaTable table;
    std::vector<DataArea> declared;
    for (const Span &span : spans) {
      ASSERT_EQ(table.add(DataAreaKind::Bytes, span.start, span.length, 0), Message::ok)
          << span.start;
      declared.push_back(DataArea{DataAreaKind::Bytes, span.start, span.length, 0});
    }
    // Every address from 0 to 0x100FF is checked, across the step from 0xFFFF to 0x10000 that the
    // last scenario spans.
    for (std::uint32_t address = 0; address < 0x10100; ++address) {
      const DataArea *expected = scanFor(declared, address);
      const DataArea *found = table.find(address);
      ASSERT_EQ(found == nullptr ? 0xDEADu : found->start,
                expected == nullptr ? 0xDEADu : expected->start)
          << spans.front().start << " " << address;
    }
  }
}
