// "/sym": the symbol file a run writes reads back without a warning, and a run that reads it as
// symbol.h gives the listing of the run that wrote it.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "disasm/symbol_file_output.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Disassembly {
  int status = -1;
  std::string console;
  std::string output; ///< prog.lst, or prog.s with "/nc" or "/ac"
  std::string sym;    ///< prog.sym, empty when none was written
  bool symWritten = false;
};

bool writesSource(const std::vector<std::string> &options) {
  for (const std::string &option : options) {
    if (option == "/nc" || option == "/ac" || option == "/NC" || option == "/AC") return true;
  }
  return false;
}

Disassembly disassemble(const Bytes &image, std::uint32_t start, std::uint32_t execute,
                        const std::string &symbols, const std::vector<std::string> &options) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", std::string(image.begin(), image.end()));
  if (!symbols.empty()) platform.putFile("symbol.h", symbols);
  std::vector<std::string> args{"sc61860dis", "prog.bin", "/adr", hexAddress(start)};
  if (execute != 0) args.push_back(hexAddress(execute));
  args.insert(args.end(), options.begin(), options.end());
  Disassembly result;
  result.status = exitCode(runTool(args, platform));
  result.console = platform.out;
  result.output = platform.fileText(writesSource(options) ? "prog.s" : "prog.lst");
  result.symWritten = platform.hasFile("prog.sym");
  result.sym = platform.fileText("prog.sym");
  return result;
}

/// The read-back property: the run with "/sym" writes a file that a second run reads without a
/// warning or an error, and that second run writes the same listing (or source) and, with
/// "/sym" again, the same symbol file.
void expectReadBack(const Bytes &image, std::uint32_t start, std::uint32_t execute,
                    const std::string &symbols, std::vector<std::string> options,
                    const std::string &what) {
  std::vector<std::string> withSym = options;
  withSym.push_back("/sym");
  const Disassembly first = disassemble(image, start, execute, symbols, withSym);
  ASSERT_EQ(first.status, 0) << what << "\n" << first.console;
  ASSERT_TRUE(first.symWritten) << what;
  EXPECT_NE(first.console.find("Symbol File Created.\n"), std::string::npos) << what;

  const Disassembly second = disassemble(image, start, execute, first.sym, options);
  EXPECT_EQ(second.status, 0) << what;
  EXPECT_EQ(second.console.find("WARNING"), std::string::npos) << what << "\n" << second.console;
  EXPECT_EQ(second.console.find("ERROR"), std::string::npos) << what << "\n" << second.console;
  EXPECT_FALSE(second.symWritten) << what;
  EXPECT_EQ(second.output, first.output) << what << "\n" << first.sym;

  const Disassembly third = disassemble(image, start, execute, first.sym, withSym);
  EXPECT_EQ(third.sym, first.sym) << what;
}

// Option sets that change labels, areas or layout; with "/adr", two addresses and "/sym" they
// stay within the eight arguments.
const std::vector<std::vector<std::string>> optionSets{
    {},
    {"/nc"},
    {"/ac", "/lo"},
    {"/s"},
    {"/d", "/c"},
    {"/lo", "/s"},
    {"/NTAB", "/AC"},
    {"/s", "/d", "/nc"},
    {"/lo", "/d", "/ac"},
    {"/c", "/ntab"},
};

/// A random symbol file for an image: labels at distinct addresses (none at the execute
/// address, whose START label would share its value) under names of every allowed shape, with
/// comments of any byte a comment can hold, some data areas of every kind, LF or CR LF ends.
std::string randomSymbols(std::mt19937 &rng, std::uint32_t start, std::uint32_t size,
                          std::uint32_t execute) {
  const auto pick = [&rng](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
  };
  const std::string lineEnd = pick(2) == 0 ? "\n" : "\r\n";
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@_";
  std::vector<std::uint32_t> taken{execute};
  std::vector<std::string> names;
  const auto freeValue = [&](std::uint32_t value) {
    for (std::uint32_t t : taken) {
      if (t == value) return false;
    }
    taken.push_back(value);
    return true;
  };
  const auto newName = [&]() {
    for (;;) {
      std::string name;
      static const char *const special[] = {"if", "Else", "ENDIF", "EQU", "SAW", "MODEL"};
      if (pick(8) == 0) {
        name = special[pick(6)];
      } else {
        const std::uint32_t length = 1 + pick(16);
        name.push_back(alphabet[pick(52)]);
        while (name.size() < length)
          name.push_back(alphabet[pick(64)]);
      }
      // Automatic names and START are the run's own; a user name equal to one of them would
      // clash with it (a case of its own below).
      if (name.starts_with("LBL") || name.starts_with("MDL") || name.starts_with("DAT") ||
          name == "START")
        continue;
      bool fresh = true;
      for (const std::string &n : names)
        fresh = fresh && n != name;
      if (!fresh) continue;
      names.push_back(name);
      return name;
    }
  };
  const auto comment = [&]() {
    std::string text;
    const std::uint32_t length = pick(40);
    for (std::uint32_t i = 0; i < length; ++i) {
      char c = static_cast<char>(1 + pick(255));
      if (c == '\n' || c == '\r' || c == '\x1A') c = ';';
      text.push_back(c);
    }
    return text;
  };

  std::string text = "; random names" + lineEnd;
  const std::uint32_t labelCount = pick(12);
  for (std::uint32_t i = 0; i < labelCount; ++i) {
    // Mostly inside the image, some just outside it, a few in the register range.
    std::uint32_t value = pick(3) == 0 ? pick(0x100) : start + pick(size + 32);
    if (value < 16 + start && pick(2) == 0) value = start > 16 ? start - 1 - pick(16) : value;
    if (value > 0xFFFF || !freeValue(value)) continue;
    const std::string name = newName();
    const bool colon = pick(2) == 0 || name == "if" || name == "Else" || name == "ENDIF";
    text += name + (colon ? ": EQU " : " EQU ") + hexAddress(value);
    if (pick(3) != 0) text += " ;" + comment();
    text += lineEnd;
  }
  // Areas in ascending order, so that none starts inside an earlier one.
  std::uint32_t next = start + pick(16);
  static const char *const directives[] = {"SA", "SAW", "SAS", "SAB"};
  for (std::uint32_t i = pick(5); i > 0 && next < start + size; --i) {
    const std::uint32_t length = 1 + pick(24);
    const std::uint32_t element = pick(3) == 0 ? 1 + pick(length) : 0;
    std::string line;
    if (pick(2) == 0 && freeValue(next)) line = newName() + ": ";
    line += std::string(directives[pick(4)]) + " " + hexAddress(next) + "," +
            hexAddress(next + length - 1);
    if (element != 0) line += "," + std::to_string(element);
    text += line + lineEnd;
    next += length + pick(64);
  }
  return text;
}

TEST(SymbolFileOutput, RunWithoutTheOptionWritesNoSymbolFile) {
  const Disassembly run = disassemble(hexBytes("78 40 05 37 37"), 0x4000, 0x4000, "", {});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.symWritten);
  EXPECT_EQ(run.console.find("Symbol File"), std::string::npos);
}

TEST(SymbolFileOutput, ReadsBackToTheSameListingOnRandomImages) {
  std::mt19937 rng(0x5E1F11E);
  for (int round = 0; round < 80; ++round) {
    const auto pick = [&rng](std::uint32_t n) {
      return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
    };
    const std::uint32_t size = 1 + pick(round % 4 == 0 ? 4000 : 600);
    // Images at 0 put automatic labels in the range of register numbers.
    const std::uint32_t starts[] = {0x0000, 0x4000, 0x0010, pick(0x10000 - size)};
    const std::uint32_t start = starts[pick(4)];
    Bytes image(size);
    for (std::uint8_t &b : image)
      b = static_cast<std::uint8_t>(pick(256));
    const std::uint32_t execute = pick(3) == 0 ? 0 : start + pick(size);
    const std::string symbols =
        pick(3) == 0 ? std::string() : randomSymbols(rng, start, size, execute);
    const std::vector<std::string> &options =
        optionSets[static_cast<std::size_t>(round) % optionSets.size()];
    std::string what = "round " + std::to_string(round) + " start " + hexAddress(start) +
                       " execute " + hexAddress(execute) + " options";
    for (const std::string &option : options)
      what += " " + option;
    expectReadBack(image, start, execute, symbols, options, what + "\nsymbol.h:\n" + symbols);
    if (::testing::Test::HasFailure()) return;
  }
}

Bytes fixture(const std::string &name) {
  std::ifstream in(std::string(SC_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PC-1350 music player of the samples (CC0): player code, then its tables and patterns.
TEST(SymbolFileOutput, ReadsBackToTheSameListingOnARealProgram) {
  const Bytes image = fixture("osaka2-pc1350-play.bin");
  ASSERT_EQ(image.size(), 2772u);
  for (const std::vector<std::string> &options : optionSets) {
    std::string what = "options";
    for (const std::string &option : options)
      what += " " + option;
    expectReadBack(image, 0x60E8, 0x60E8, "", options, what);
    expectReadBack(
        image, 0x60E8, 0x60E8,
        "PLAY EQU $6129 ; entry\nRAMBUF EQU $6C30 ;work area\nTONES: SAW $6A00,$6A3F,8\n", options,
        what + " with symbol.h");
  }
}

// Cases where the run's table holds what a symbol file cannot define twice: the file keeps
// such a label as a comment line, so that it reads back without a warning.
TEST(SymbolFileOutput, LabelsItCannotDefineAgainBecomeCommentLines) {
  struct Case {
    const char *what;
    const char *symbols;
    const char *line; ///< expected in the symbol file
  };
  const Case cases[] = {
      {"START at the address of a user label", "MAIN EQU $4000\n",
       "; START EQU $4000  (not defined: same value as MAIN)\n"},
      {"two user labels of one value", "A EQU $4010\nB EQU $4010\n",
       "; B EQU $4010  (not defined: same value as A)\n"},
      // An automatic label never takes a name the symbol file gave another address.
      {"a user name spelled like an automatic label", "LBL4005 EQU $5000\n",
       "LBL4005_1 EQU $4005\n"},
  };
  // JP $4005; at $4005: RTN.
  const Bytes image = hexBytes("79 40 05 37 37 37");
  for (const Case &c : cases) {
    const Disassembly first = disassemble(image, 0x4000, 0x4000, c.symbols, {"/sym"});
    ASSERT_TRUE(first.symWritten) << c.what;
    EXPECT_NE(first.sym.find(std::string(c.line).insert(std::string(c.line).size() - 1, "\r")),
              std::string::npos)
        << c.what << "\n"
        << first.sym;
    const Disassembly second = disassemble(image, 0x4000, 0x4000, first.sym, {});
    EXPECT_EQ(second.status, 0) << c.what;
    EXPECT_EQ(second.console.find("WARNING"), std::string::npos) << c.what << second.console;
    // The listing up to the map is the same; the map may list the label at another place.
    const auto body = [](const std::string &listing) {
      return listing.substr(0, listing.find("MAP LIST"));
    };
    EXPECT_EQ(body(second.output), body(first.output)) << c.what;
  }
}

TEST(SymbolFileOutput, WritesEveryLineInAFormItReadsBack) {
  // LP $12 (a register), JP $0012 and LIDP $0012 at $0000: the automatic label LBL0012 must not
  // start naming register $12 when it is read back.
  const Bytes image = hexBytes("92 79 00 12 10 00 12 37 37 37 37 37 37 37 37 37 37 37 37 12 12 37");
  const std::string symbols = "if: EQU $0100 ;  spaced; with # and \"quotes\"\t\xE0\xFF\r\n"
                              "BIG EQU $FFFF*3\r\n"
                              "Zed_@9 EQU 2\r\n"
                              "MODEL EQU $0100\r\n"
                              "HIGH SA $FFF0,$FFFF+$20,4\r\n"
                              "SAB $0008,$000B\r\n"
                              "TXT SAS $000C,$000F\r\n";
  const Disassembly first = disassemble(image, 0, 0, symbols, {"/sym"});
  ASSERT_TRUE(first.symWritten);
  const std::string expected = "; SC61860 DISASSEMBLER Rev 0.15a - SYMBOL FILE OF [prog.bin]\r\n"
                               "; Labels in the order of the map list, then data areas. Rename a "
                               "label or change an\r\n"
                               "; area here, then use the file as symbol.h or INCLUDE it there.\r\n"
                               "\r\n"
                               "if: EQU $0100 ;  spaced; with # and \"quotes\"\t\xE0\xFF\r\n"
                               "BIG EQU $0002<<16|$FFFD\r\n"
                               "Zed_@9 EQU $0002\r\n"
                               "MODEL EQU $0100\r\n"
                               "HIGH EQU $FFF0\r\n"
                               "TXT EQU $000C\r\n"
                               "LBL0012 EQU $0012\r\n"
                               "\r\n"
                               "SA $FFF0,$0001<<16|$001F,$0004\r\n"
                               "SAB $0008,$000B\r\n"
                               "SAS $000C,$000F\r\n";
  EXPECT_EQ(first.sym, expected);
  EXPECT_NE(first.output.find("LP\t$12"), std::string::npos) << first.output;
  expectReadBack(image, 0, 0, symbols, {}, "hand-made");
  expectReadBack(image, 0, 0, symbols, {"/nc", "/lo"}, "hand-made /nc /lo");
}

TEST(SymbolFileOutput, ValueTextsReadBackAsTheirValue) {
  EXPECT_EQ(symbolValueText(0), "$0000");
  EXPECT_EQ(symbolValueText(0xFFFF), "$FFFF");
  EXPECT_EQ(symbolValueText(0x10000), "$0001<<16|$0000");
  EXPECT_EQ(symbolValueText(0xFFFFFFFF), "$FFFF<<16|$FFFF");
}

TEST(SymbolFileOutput, NeverReplacesTheSourceOrKeepsAnIncompleteFile) {
  const std::string image = "\x37\x37";
  {
    MemoryPlatform platform;
    platform.putFile("prog.sym", image);
    EXPECT_EQ(runTool({"sc61860dis", "prog.sym", "/adr", "$4000", "/sym"}, platform),
              ExitStatus::failed);
    EXPECT_NE(platform.out.find("Invalid Source File Name.\n"), std::string::npos);
    EXPECT_EQ(platform.fileText("prog.sym"), image);
    EXPECT_FALSE(platform.hasFile("prog.lst"));
  }
  {
    MemoryPlatform platform;
    platform.putFile("prog.bin", image);
    platform.refuseOpen.insert("prog.sym");
    EXPECT_EQ(runTool({"sc61860dis", "prog.bin", "/adr", "$4000", "/sym"}, platform),
              ExitStatus::notWritten);
    EXPECT_NE(platform.out.find("File Create Error.\n"), std::string::npos);
  }
  {
    MemoryPlatform platform;
    platform.putFile("prog.bin", image);
    platform.writeLimit["prog.sym"] = 10;
    EXPECT_EQ(runTool({"sc61860dis", "prog.bin", "/adr", "$4000", "/sym"}, platform),
              ExitStatus::notWritten);
    EXPECT_NE(platform.out.find("File Write Error.\n"), std::string::npos);
    EXPECT_FALSE(platform.hasFile("prog.sym"));
  }
  {
    // A conversion reads no symbol file and learns nothing: "/sym" writes nothing there.
    MemoryPlatform platform;
    platform.putFile("prog.bin", image);
    EXPECT_EQ(runTool({"sc61860dis", "prog.bin", "/adr", "$4000", "/p", "/sym"}, platform),
              ExitStatus::success);
    EXPECT_FALSE(platform.hasFile("prog.sym"));
  }
}

} // namespace

namespace {

// With "/f" the traced data areas go into the file too: a run without "/f" that reads it gives
// the listing of the traced run.
TEST(SymbolFileOutput, TracedAreasReadBackToTheTracedListing) {
  const Bytes image = fixture("osaka2-pc1350-play.bin");
  for (const std::vector<std::string> &options :
       std::vector<std::vector<std::string>>{{}, {"/nc"}, {"/ac", "/lo"}}) {
    std::vector<std::string> traced = options;
    traced.push_back("/f");
    traced.push_back("/sym");
    const Disassembly first = disassemble(image, 0x60E8, 0x60E8, "", traced);
    ASSERT_TRUE(first.symWritten);
    EXPECT_NE(first.sym.find("\r\nSA"), std::string::npos);
    const Disassembly second = disassemble(image, 0x60E8, 0x60E8, first.sym, options);
    EXPECT_EQ(second.console.find("WARNING"), std::string::npos) << second.console;
    EXPECT_EQ(second.console.find("ERROR"), std::string::npos) << second.console;
    EXPECT_EQ(second.output, first.output);
  }
}

} // namespace
