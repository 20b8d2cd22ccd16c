// Flow tracing: which bytes of small programs of known flow are code, and which become data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cpu/instruction.h"
#include "flow/flow_trace.h"
#include "message_support.h"

namespace {

struct Declared {
  DataAreaKind kind;
  std::uint32_t start;
  std::uint32_t length;
};

MemoryImage imageOf(const std::vector<std::uint8_t> &bytes, std::uint32_t start,
                    std::uint32_t execute) {
  MemoryImage image;
  image.allocate(static_cast<std::uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), image.data.begin());
  image.length = static_cast<std::uint32_t>(bytes.size());
  image.start = start;
  image.end = start + image.length - 1;
  image.execute = execute;
  return image;
}

/// One letter a byte: c code, d declared area, b traced bytes, t traced text.
std::string classes(const MemoryImage &image, const DataAreaTable &areas) {
  std::string text;
  for (std::uint32_t a = image.start; a <= image.end; ++a) {
    const DataArea *area = areas.find(a);
    if (area == nullptr)
      text += 'c';
    else if (!area->traced)
      text += 'd';
    else
      text += area->kind == DataAreaKind::Text ? 't' : 'b';
  }
  return text;
}

struct FlowCase {
  const char *name;
  std::vector<std::uint8_t> bytes; ///< at $4000
  std::uint32_t execute;           ///< 0: none
  std::vector<std::uint32_t> extraEntries;
  std::vector<Declared> declared;
  std::string expected; ///< classes(), one letter a byte
};

} // namespace

TEST(FlowTrace, SmallProgramsOfKnownFlow) {
  const std::vector<FlowCase> cases = {
      {"code after an unconditional jump that only a CASE2 table reaches",
       {0x79, 0x40, 0x06,       // 4000 JP $4006
        0x42, 0x37,             // 4003 INCA; RTN   (a case target only)
        0xAA,                   // 4005 unreached
        0x7A, 0x01, 0x40, 0x12, // 4006 CASE1 1, $4012 (pushed: the return point)
        0x69,                   // 400A CASE2
        0x01, 0x40, 0x03,       // 400B DL $01, $4003
        0x40, 0x10,             // 400E DW $4010
        0x43, 0x37,             // 4010 DECA; RTN   (the default)
        0x37,                   // 4012 RTN
        0x16, 0x16},            // 4013 unreached
       0x4000,
       {},
       {},
       "cccccbcccccccccccccbb"},
      {"a string between two routines",
       {0x78, 0x40, 0x0D,                             // 4000 CALL $400D
        0x37,                                         // 4003 RTN
        'H', 'E', 'L', 'L', 'O', '!', '!', '!', 0x00, // 4004 text, then a zero
        0x02, 0x05, 0x37},                            // 400D LIA 5; RTN
       0x4000,
       {},
       {},
       "cccc"
       "tttttttt"
       "b"
       "ccc"},
      {"printable runs shorter than four characters stay bytes",
       {0x37, 'A', 'B', 'C', 0x00, 'W', 'X', 'Y', 'Z', 0x01, '"', 'Q', 'R', 'S', 'T', 'U'},
       0,
       {},
       {},
       "cbbbbttttbbttttt"},
      {"a call whose return address holds a byte without an opcode row",
       {0x78, 0x40, 0x05, // 4000 CALL $4005
        0x16, 0x6A,       // 4003 no row: the path ends
        0x37},            // 4005 RTN
       0x4000,
       {},
       {},
       "cccbbc"},
      {"a call whose return address is a declared area: the path goes on after it",
       {0x78, 0x40, 0x0A,         // 4000 CALL $400A
        'A', 'B', 'C', 'D', 0x00, // 4003 SAS 4003,4007
        0x42, 0x37,               // 4008 INCA; RTN
        0x37},                    // 400A RTN
       0x4000,
       {},
       {{DataAreaKind::Text, 0x4003, 5}},
       "cccdddddccc"},
      {"an entry point given as a further /adr value",
       {0x37, 0xAA, 0xBB, 0x42, 0x37},
       0x4000,
       {0x4003},
       {},
       "cbbcc"},
      {"without the further entry point the routine is data",
       {0x37, 0xAA, 0xBB, 0x42, 0x37},
       0x4000,
       {},
       {},
       "cbbbb"},
      {"a declared area inside traced code wins over it",
       {0x02, 0x10, 0x03, 0x20, 0x42, 0x37},
       0x4000,
       {},
       {{DataAreaKind::Bytes, 0x4002, 2}},
       "ccddcc"},
      {"a jump into a declared area is not followed",
       {0x79, 0x40, 0x04, 0x37, 0x42, 0x37, 0x55},
       0x4000,
       {},
       {{DataAreaKind::Words, 0x4003, 2}},
       "cccddbb"},
      {"conditional and relative jumps, LOOP and CAL follow both ways",
       {0x28, 0x02,       // 4000 JRNZP $4003
        0x37,             // 4002 RTN
        0x2F, 0x01,       // 4003 LOOP $4003
        0x7E, 0x40, 0x0B, // 4005 JPZ $400B
        0x2C, 0x04,       // 4008 JRP $400D
        0xAA,             // 400A unreached
        0x37,             // 400B RTN
        0xBB,             // 400C unreached
        0xE0, 0x00,       // 400D CAL $0000 (outside the image)
        0x37},            // 400F RTN
       0x4000,
       {},
       {},
       "cccccccccc"
       "bcb"
       "ccc"},
      {"targets outside the image are left alone; the image end ends a path",
       {0x7C, 0x12, 0x34, 0x4D, 0x78}, // JPNZ $1234; NOPW; CALL cut by the end
       0,
       {0x9000},
       {},
       "ccccc"},
      {"execute address inside the image starts the trace; the start is then no entry",
       {0x37, 0x37, 0x42, 0x37},
       0x4002,
       {},
       {},
       "bbcc"},
  };
  for (const FlowCase &c : cases) {
    MemoryImage image = imageOf(c.bytes, 0x4000, c.execute);
    DataAreaTable areas;
    for (const Declared &d : c.declared)
      ASSERT_EQ(areas.add(d.kind, d.start, d.length, 0), 0) << c.name;
    const FlowSummary summary = traceFlow(image, c.extraEntries, areas);
    const std::string got = classes(image, areas);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(summary.codeBytes,
              static_cast<std::uint32_t>(std::count(got.begin(), got.end(), 'c')))
        << c.name;
    EXPECT_EQ(summary.dataBytes, image.length - summary.codeBytes) << c.name;
    EXPECT_EQ(summary.status, Message::ok) << c.name;
    std::uint32_t traced = 0;
    for (const DataArea &area : areas.areas())
      traced += area.traced ? 1 : 0;
    EXPECT_EQ(summary.areaCount, traced) << c.name;
  }
}

// Over random bytes with random declared areas: traced areas lie inside the image and overlap
// neither declared areas nor each other, the counts agree with the table, and text areas hold
// only runs of printable characters.
TEST(FlowTrace, RandomImagesSplitIntoCodeAndDisjointAreas) {
  std::mt19937 random(1717);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> bytes(1 + below(600));
    for (auto &b : bytes)
      b = static_cast<std::uint8_t>(random());
    const std::uint32_t start = below(0xF000);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    MemoryImage image = imageOf(bytes, start, round % 3 == 0 ? 0 : start + below(size));
    DataAreaTable areas;
    for (int i = 0; i < round % 5; ++i)
      areas.add(static_cast<DataAreaKind>(below(3)), start + below(size), 1 + below(20), 0);
    const std::size_t declaredCount = areas.areas().size();
    const std::vector<std::uint32_t> extra = {start + below(size), start + below(size)};
    const FlowSummary summary = traceFlow(image, extra, areas);

    // Traced areas: inside the image, none starting inside an earlier area, none overlapping.
    std::vector<int> owner(size, -1);
    for (std::size_t i = 0; i < areas.areas().size(); ++i) {
      const DataArea &area = areas.areas()[i];
      EXPECT_EQ(area.traced, i >= declaredCount);
      if (!area.traced) continue;
      ASSERT_GE(area.start, start);
      ASSERT_LE(area.start + area.length, start + size);
      for (std::uint32_t a = area.start; a < area.start + area.length; ++a) {
        EXPECT_EQ(owner[a - start], -1) << "round " << round << " address " << a;
        owner[a - start] = static_cast<int>(i);
        const DataArea *found = areas.find(a);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &area) << "a traced area overlaps a declared one";
      }
    }
    const std::string got = classes(image, areas);
    EXPECT_EQ(summary.codeBytes,
              static_cast<std::uint32_t>(std::count(got.begin(), got.end(), 'c')))
        << round;
    EXPECT_EQ(summary.areaCount, areas.areas().size() - declaredCount);
    // Text areas hold printable characters only, at least four.
    for (const DataArea &area : areas.areas()) {
      if (!area.traced || area.kind != DataAreaKind::Text) continue;
      EXPECT_GE(area.length, 4u);
      for (std::uint32_t a = area.start; a < area.start + area.length; ++a) {
        const std::uint8_t c = bytes[a - start];
        EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '"') << round;
      }
    }
  }
}

// The work grows with the image: a dense image of jumps and calls sixteen times larger costs at
// most sixteen times the steps, with the same margin the whole run has.
TEST(FlowTrace, WorkGrowsInStepWithTheImage) {
  const auto dense = [](std::uint32_t size) {
    std::mt19937 random(7);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < size) {
      const std::uint32_t r = below(100);
      const std::uint32_t t = below(size);
      if (r < 25)
        bytes.insert(bytes.end(), {0x78, static_cast<std::uint8_t>(t >> 8),
                                   static_cast<std::uint8_t>(t)}); // CALL
      else if (r < 40)
        bytes.insert(bytes.end(), {0x7C, static_cast<std::uint8_t>(t >> 8),
                                   static_cast<std::uint8_t>(t)}); // JPNZ
      else if (r < 50)
        bytes.insert(bytes.end(),
                     {0x79, static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)}); // JP
      else if (r < 65)
        bytes.insert(bytes.end(), {0x2A, static_cast<std::uint8_t>(random())}); // JRNCP
      else if (r < 80)
        bytes.insert(bytes.end(), {0x2B, static_cast<std::uint8_t>(random())}); // JRNCM
      else if (r < 90)
        bytes.insert(bytes.end(), {0x7A, 0x03, static_cast<std::uint8_t>(t >> 8),
                                   static_cast<std::uint8_t>(t), 0x69, 0x01, 0x00, 0x10, 0x02, 0x00,
                                   0x20, 0x03, 0x00, 0x30, 0x00, 0x40}); // CASE1, CASE2
      else
        bytes.push_back(static_cast<std::uint8_t>(random()));
    }
    bytes.resize(size);
    return bytes;
  };
  const auto work = [&](std::uint32_t size) {
    MemoryImage image = imageOf(dense(size), 0, 0);
    DataAreaTable areas;
    const FlowSummary summary = traceFlow(image, {}, areas);
    EXPECT_GT(summary.codeBytes, size / 2) << "the dense image is mostly reached";
    return summary.steps + areas.probes();
  };
  const std::uint64_t small = work(0x1000);
  const std::uint64_t large = work(0x10000);
  EXPECT_GT(small, 0x1000u);
  EXPECT_LE(large, small * 16 * 3 / 2) << small << " -> " << large;
}
