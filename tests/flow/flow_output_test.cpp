// "/f" through the whole tool: a real program's data written as data, source that reassembles
// to the same image, and the other options on top of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"

namespace {

std::vector<std::uint8_t> readFixture(const std::string &name) {
  std::ifstream in(std::filesystem::path(SC_SOURCE_DIR) / "tests" / "fixtures" / name,
                   std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The music player: its code runs from $60E8 to the RTN at $67F6; the drum table and the
// patterns fill the rest of the image up to $6BBB.
constexpr std::uint32_t playerStart = 0x60E8;
constexpr std::uint32_t firstDataAddress = 0x67F7;

struct ListedLine {
  std::uint32_t address;
  std::string mnemonic;
};

/// The lines of a listing that hold an instruction or data: address and mnemonic.
std::vector<ListedLine> listedLines(const std::string &listing) {
  std::vector<ListedLine> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 6 || line[4] != ':') continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    // "ADDR: CODE", the characters, the cycles, the label field, the mnemonic, the operands.
    if (fields.size() < 5 || fields[4].empty()) continue;
    lines.push_back(
        {static_cast<std::uint32_t>(std::stoul(line.substr(0, 4), nullptr, 16)), fields[4]});
  }
  return lines;
}

std::string listingOf(const std::vector<std::uint8_t> &image, std::vector<std::string> options,
                      std::string *console = nullptr) {
  MemoryPlatform platform;
  platform.putFile("play.bin", std::string(image.begin(), image.end()));
  std::vector<std::string> args = {"sc61860dis", "play.bin", "/adr", "0x60E8"};
  args.insert(args.end(), options.begin(), options.end());
  EXPECT_EQ(runTool(args, platform), ExitStatus::success);
  if (console != nullptr) *console = platform.out;
  return platform.fileText("play.lst");
}

bool isDataLine(const ListedLine &line) {
  return line.mnemonic == "DB" || line.mnemonic == "DW";
}

} // namespace

TEST(FlowOutput, RealProgramsMusicDataBecomesDataLinesWithoutASymbolFile) {
  const std::vector<std::uint8_t> image = readFixture("osaka2-pc1350-play.bin");
  ASSERT_EQ(image.size(), 2772u);

  std::string console;
  const std::vector<ListedLine> traced = listedLines(listingOf(image, {"/f"}, &console));
  EXPECT_NE(console.find("Flow : code bytes 1807, data bytes 965, areas found "), std::string::npos)
      << console;
  ASSERT_FALSE(traced.empty());
  for (const ListedLine &line : traced) {
    EXPECT_EQ(isDataLine(line), line.address >= firstDataAddress)
        << std::hex << line.address << " " << line.mnemonic;
  }

  // A linear sweep takes the same bytes for instructions.
  std::size_t instructionsInData = 0;
  for (const ListedLine &line : listedLines(listingOf(image, {})))
    instructionsInData += line.address >= firstDataAddress && !isDataLine(line) ? 1 : 0;
  EXPECT_GT(instructionsInData, 100u);

  // With the start moved to the execute address, or passes ended at zeros, the split stays.
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"0x60E8", "/f", "/s"}, {"/f", "/d"}, {"/f", "/lo", "/c"}}) {
    for (const ListedLine &line : listedLines(listingOf(image, options))) {
      if (line.address >= firstDataAddress) {
        EXPECT_TRUE(isDataLine(line)) << std::hex << line.address << " " << line.mnemonic;
      }
    }
  }
}

TEST(FlowOutput, SourceReassemblesToTheSameImageInEveryMode) {
  const std::vector<std::vector<std::string>> modes = {
      {"/f", "/nc"},       {"/f", "/ac"},         {"/f", "/nc", "/ntab"},
      {"/f", "/ac", "/c"}, {"/f", "/nc", "/lo"},  {"/f", "/ac", "/s"},
      {"/f", "/nc", "/d"}, {"/F", "/AC", "/IMG"}, {"/f", "/ac", "/lo"},
  };
  RoundTripCase real;
  real.image = readFixture("osaka2-pc1350-play.bin");
  real.start = playerStart;
  real.execute = playerStart;
  ASSERT_FALSE(real.image.empty());

  // Hand-made: a table-only target after a jump, a string between routines, an inline string
  // declared in symbol.h after a call, and a routine reached from a further entry point.
  RoundTripCase small;
  small.image = {0x79, 0x40, 0x06,                  // 4000 JP $4006
                 0x42, 0x37,                        // 4003 INCA; RTN (a case target only)
                 0xAA,                              // 4005
                 0x7A, 0x01, 0x40, 0x12,            // 4006 CASE1 1, $4012
                 0x69,                              // 400A CASE2
                 0x01, 0x40, 0x03,                  // 400B DL $01, $4003
                 0x40, 0x10,                        // 400E DW $4010
                 0x43, 0x37,                        // 4010 DECA; RTN
                 0x78, 0x40, 0x23,                  // 4012 CALL $4023
                 0x37,                              // 4015 RTN
                 'T',  'E',  'X',  'T',  '!', 0x00, // 4016
                 0x78, 0x40, 0x23,                  // 401C CALL $4023 (a further entry point)
                 'O',  'K',  0x00,                  // 401F MSG, declared text
                 0x37,                              // 4022 RTN
                 0x37};                             // 4023 RTN
  small.start = 0x4000;
  small.execute = 0x4000;
  small.symbols = "MSG SAS $401F,$4021\n";

  for (const RoundTripCase *base : {&real, &small}) {
    for (const auto &mode : modes) {
      RoundTripCase c = *base;
      if (base == &small) c.options = {"$401C"}; // the third /adr value
      c.options.insert(c.options.end(), mode.begin(), mode.end());
      const RoundTripResult result = runRoundTrip(c);
      EXPECT_TRUE(result.same) << ::testing::PrintToString(mode) << "\n"
                               << result.assemblerErrors << result.pbfHeader << "\n"
                               << result.source;
    }
  }
}
