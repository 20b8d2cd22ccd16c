// The disassembler's source output reassembles to the very image it came from: every source
// mode, over generated images, dense code, jump tables, the bundled example and a real program,
// with symbol files that use every area kind. No case is excused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cpu/opcode_table.h"
#include "platform/format.h"
#include "round_trip_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Options = std::vector<std::string>;

std::string readSourceFile(const std::string &relative) {
  std::ifstream in(std::filesystem::path(SC_SOURCE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes randomBytes(std::mt19937 &random, std::size_t size) {
  Bytes bytes(size);
  for (std::uint8_t &b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// push_back one by one: g++ 12 warns falsely on insert of short lists.
void append(Bytes &bytes, std::initializer_list<std::uint32_t> values) {
  for (const std::uint32_t value : values)
    bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t below(std::mt19937 &random, std::uint32_t bound) {
  return bound == 0 ? 0 : static_cast<std::uint32_t>(random() % bound);
}

// Whole instructions of every row, relative jumps of any distance (so targets fall inside
// instructions and outside the image), CASE tables now and then, and runs of zero bytes that
// stop "/d" decoding.
Bytes denseCode(std::mt19937 &random, std::size_t size) {
  Bytes code;
  while (code.size() < size) {
    const std::uint32_t pick = below(random, 100);
    if (pick < 3) {
      // CASE1 count, table; CASE2; the entries.
      const std::uint8_t count = static_cast<std::uint8_t>(below(random, 4));
      append(code, {0x7A, count, static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random()), 0x69});
      for (int i = 0; i < count; ++i)
        append(code, {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                      static_cast<std::uint8_t>(random())});
      code.insert(code.end(),
                  {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())});
      continue;
    }
    if (pick < 5) {
      code.insert(code.end(), below(random, 5), 0x00);
      continue;
    }
    const auto first = static_cast<std::uint8_t>(random());
    const OpcodeEntry *row = opcodeOfFirstByte(first);
    if (row == nullptr || row->kind == OperandKind::caseTableStart) continue;
    code.push_back(first);
    for (int i = 1; i < row->length; ++i)
      code.push_back(static_cast<std::uint8_t>(random()));
  }
  code.resize(size);
  return code;
}

// A CASE1 with the count, CASE2 and its table of count entries and a default.
Bytes caseTable(std::uint8_t count, std::uint32_t start) {
  Bytes code;
  append(code, {0x02, 0x05, 0x7A, count, start >> 8, start & 0xFF, 0x69});
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t target = start + i * 7;
    append(code, {i, target >> 8, target & 0xFF});
  }
  append(code, {start >> 8, start & 0xFF, 0x37, 0x2C, 0x00});
  return code;
}

// A symbol file for an image: areas of every kind, some with an element size and some running
// past the image end, labels anywhere (inside instructions too), outside the image, at the
// execute address, a second name for one address, and sometimes a label named START.
std::string symbolsFor(std::mt19937 &random, std::uint32_t start, std::size_t size,
                       std::uint32_t execute) {
  std::string text = "; generated\n";
  const auto address = [&](std::uint32_t offset) { return formatText("$%04X", start + offset); };
  const auto span = static_cast<std::uint32_t>(size);
  // Areas at ascending offsets, none starting inside an earlier one.
  static constexpr const char *kinds[] = {"SA", "SAW", "SAS", "SAB"};
  const std::uint32_t areaCount = std::min<std::uint32_t>(8, span / 6);
  std::vector<std::uint32_t> starts;
  for (std::uint32_t i = 0; i < areaCount; ++i)
    starts.push_back(below(random, span));
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint32_t gap =
        (i + 1 < starts.size() ? starts[i + 1] : span + 4) - starts[i]; // the last may run past
    const std::uint32_t length = 1 + below(random, std::min<std::uint32_t>(gap, 40));
    const char *kind = kinds[below(random, 4)];
    const bool labelled = below(random, 4) != 0;
    if (labelled) text += formatText("AREA%u ", static_cast<unsigned>(i));
    if (!labelled) text += "\t";
    text += kind;
    text += " " + address(starts[i]) + "," +
            formatText("$%04X", std::min<std::uint32_t>(0xFFFF, start + starts[i] + length - 1));
    if (below(random, 2) == 0) text += formatText(",%u", 1 + below(random, length));
    text += "\n";
  }
  const std::uint32_t labelCount = std::min<std::uint32_t>(12, span);
  for (std::uint32_t i = 0; i < labelCount; ++i)
    text += formatText("NAME%u: EQU %s ; named\n", static_cast<unsigned>(i),
                       address(below(random, span)).c_str());
  text += "OUTSIDE EQU $0003 ; a register\n";
  text += formatText("AFTER EQU $%04X\n", std::min<std::uint32_t>(0xFFFF, start + span + 1));
  if (execute != 0) {
    if (below(random, 2) == 0) text += formatText("ENTRY EQU $%04X ; go\n", execute);
    if (below(random, 3) == 0)
      text += formatText("START EQU %s\n", address(below(random, span)).c_str());
  }
  if (span > 0) {
    const std::string twice = address(below(random, span));
    text += "FIRSTNAME EQU " + twice + "\nSECONDNAME EQU " + twice + "\n";
  }
  return text;
}

/// The source modes of every case: four options at most (with "/adr" and two addresses the
/// command line is full).
const std::vector<Options> &sourceModes() {
  static const std::vector<Options> modes = {
      {"/nc"},
      {"/ac"},
      {"/nc", "/ntab"},
      {"/ac", "/ntab", "/c"},
      {"/nc", "/c"},
      {"/nc", "/lo"},
      {"/ac", "/lo", "/ntab"},
      {"/nc", "/img"},
      {"/ac", "/img", "/lo"},
      {"/nc", "/s"},
      {"/ac", "/s", "/lo"},
      {"/nc", "/s", "/img", "/d"},
      {"/nc", "/d"},
      {"/ac", "/d", "/ntab"},
      {"/nc", "/d", "/lo"},
      {"/ac", "/d", "/lo", "/img"},
      {"/db", "/nc"},
      {"/db", "/ac"},
  };
  return modes;
}

std::string describeMode(const Options &mode) {
  std::string text;
  for (const std::string &option : mode)
    text += option + " ";
  return text;
}

/// Runs the case in every mode; returns the number of modes that failed, and reports each.
void expectRoundTripsInEveryMode(const std::string &name, RoundTripCase c) {
  for (const Options &mode : sourceModes()) {
    RoundTripCase run = c;
    run.options = mode;
    // DB source keeps no execute address.
    if (mode.front() == "/db") run.execute = 0;
    const RoundTripResult result = runRoundTrip(run);
    if (result.same) continue;
    std::size_t diff = 0;
    while (diff < result.image.size() && diff < run.image.size() &&
           result.image[diff] == run.image[diff])
      ++diff;
    ADD_FAILURE() << name << " in mode " << describeMode(mode) << " (start "
                  << hexAddress(run.start) << ", " << run.image.size() << " bytes, execute "
                  << hexAddress(run.execute) << "): disassembler " << result.disassemblerStatus
                  << ", assembler " << result.assemblerStatus << ", " << result.image.size()
                  << " bytes back, first difference at offset " << diff << "\n"
                  << result.assemblerErrors.substr(0, 2000) << "\nPBF header " << result.pbfHeader
                  << "\nsymbol.h:\n"
                  << run.symbols << "\nsource:\n"
                  << result.source.substr(0, 6000);
  }
}

TEST(SourceRoundTrip, RandomImagesWithSymbolFiles) {
  std::mt19937 random(1350);
  struct Shape {
    std::uint32_t start;
    std::size_t size;
  };
  const Shape shapes[] = {{0x4000, 1},  {0x4000, 2},   {0x4000, 3},   {0x0000, 5},
                          {0x1000, 17}, {0x0000, 300}, {0x8000, 777}, {0xFF00, 256},
                          {0xFFF0, 16}, {0x2000, 4096}};
  for (const Shape &shape : shapes) {
    for (int variant = 0; variant < 2; ++variant) {
      RoundTripCase c;
      c.start = shape.start;
      c.image = variant == 0 ? randomBytes(random, shape.size) : denseCode(random, shape.size);
      const auto span = static_cast<std::uint32_t>(shape.size);
      c.execute = below(random, 4) == 0 ? 0 : shape.start + below(random, span);
      c.symbols = symbolsFor(random, c.start, c.image.size(), c.execute);
      expectRoundTripsInEveryMode(formatText("%s image of %u bytes",
                                             variant == 0 ? "random" : "dense code",
                                             static_cast<unsigned>(shape.size)),
                                  c);
    }
  }
}

TEST(SourceRoundTrip, WholeAddressSpace) {
  std::mt19937 random(65536);
  RoundTripCase c;
  c.start = 0;
  c.image = denseCode(random, 0x10000);
  c.execute = 0x8000;
  c.symbols = symbolsFor(random, c.start, c.image.size(), c.execute);
  for (const Options &mode :
       {Options{"/nc"}, Options{"/ac", "/lo"}, Options{"/nc", "/d", "/lo"}, Options{"/nc", "/s"}}) {
    RoundTripCase run = c;
    run.options = mode;
    const RoundTripResult result = runRoundTrip(run);
    EXPECT_TRUE(result.same) << describeMode(mode) << result.assemblerErrors.substr(0, 2000);
  }
  c.image = randomBytes(random, 0x10000);
  c.options = {"/ac", "/c"};
  const RoundTripResult result = runRoundTrip(c);
  EXPECT_TRUE(result.same) << result.assemblerErrors.substr(0, 2000);
}

TEST(SourceRoundTrip, CaseTablesOfEveryCount) {
  for (const unsigned count : {0u, 1u, 5u, 0xFFu}) {
    RoundTripCase c;
    c.start = 0x5000;
    c.image = caseTable(static_cast<std::uint8_t>(count), c.start);
    c.execute = c.start;
    expectRoundTripsInEveryMode(formatText("CASE table of %u", count), c);
    // The table cut by the image end, in the middle of an entry and of the default.
    for (const std::size_t cut : {std::size_t{8}, std::size_t{9}, c.image.size() - 4}) {
      RoundTripCase shortened = c;
      shortened.image.resize(std::min(cut, c.image.size()));
      expectRoundTripsInEveryMode(formatText("CASE table of %u cut to %u bytes", count,
                                             static_cast<unsigned>(shortened.image.size())),
                                  shortened);
    }
  }
}

TEST(SourceRoundTrip, InstructionsCutByTheImageEnd) {
  // The last instruction of each image misses its operand bytes.
  const Bytes cuts[] = {{0xFF}, {0x10, 0x12}, {0x7A, 0x02, 0x40}, {0x78}, {0x02}, {0x69}};
  for (const Bytes &tail : cuts) {
    RoundTripCase c;
    c.start = 0xFFF0 - 1;
    c.image = {0x02, 0x10, 0x37};
    for (const std::uint8_t b : tail)
      c.image.push_back(b);
    c.execute = c.start;
    expectRoundTripsInEveryMode("cut instruction", c);
    c.start = 0x10000 - static_cast<std::uint32_t>(c.image.size());
    c.execute = c.start;
    expectRoundTripsInEveryMode("cut instruction ending at $FFFF", c);
  }
}

TEST(SourceRoundTrip, BundledExample) {
  RoundTripCase c;
  const std::string bytes = readSourceFile("examples/demo.bin");
  ASSERT_FALSE(bytes.empty());
  c.image.assign(bytes.begin(), bytes.end());
  c.start = 0x4000;
  c.execute = 0x4000;
  c.symbols = readSourceFile("examples/symbol.h");
  expectRoundTripsInEveryMode("examples/demo.bin", c);
  // The execute address inside an instruction and with a name of its own.
  c.execute = 0x4001;
  expectRoundTripsInEveryMode("examples/demo.bin started at $4001", c);
  c.symbols += "GO EQU $4001\n";
  expectRoundTripsInEveryMode("examples/demo.bin started at GO", c);
}

TEST(SourceRoundTrip, RealProgram) {
  // A music player for a pocket computer (CC0): code, then its drum table and pattern data.
  RoundTripCase c;
  const std::string bytes = readSourceFile("tests/fixtures/osaka2-pc1350-play.bin");
  ASSERT_EQ(bytes.size(), 2772u);
  c.image.assign(bytes.begin(), bytes.end());
  c.start = 0x60E8;
  c.execute = 0x60E8;
  expectRoundTripsInEveryMode("osaka2 without symbols", c);
  std::mt19937 random(60);
  for (int variant = 0; variant < 3; ++variant) {
    c.symbols = symbolsFor(random, c.start, c.image.size(), c.execute);
    expectRoundTripsInEveryMode(formatText("osaka2 with symbols %d", variant), c);
  }
}

} // namespace
