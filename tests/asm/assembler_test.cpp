// The assembler: round trips through the disassembler's source, its errors, its encoding.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "asm/assembler.h"
#include "asm/operand_fields.h"
#include "asm/source_line.h"
#include "cpu/instruction.h"
#include "cpu/opcode_table.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"
#include "symbols/terms.h"

namespace {

std::string readSourceFile(const std::string &relative) {
  std::ifstream in(std::filesystem::path(SC_SOURCE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RoundTripCase demoCase(std::vector<std::string> options) {
  RoundTripCase c;
  const std::string bytes = readSourceFile("examples/demo.bin");
  c.image.assign(bytes.begin(), bytes.end());
  c.start = 0x4000;
  c.execute = 0x4000;
  c.symbols = readSourceFile("examples/symbol.h");
  c.options = std::move(options);
  return c;
}

TEST(AssemblerRoundTrip, BundledExampleInEverySourceMode) {
  const std::vector<std::vector<std::string>> modes = {
      {"/nc"},
      {"/ac"},
      {"/nc", "/ntab"},
      {"/ac", "/ntab"},
      {"/nc", "/c"},
      {"/ac", "/c"},
      {"/nc", "/lo"},
      {"/ac", "/lo", "/ntab"},
      {"/nc", "/img"},
      {"/ac", "/img"},
      {"/nc", "/s"},
      {"/ac", "/d"},
      {"/nc", "/d"},
      {"/db", "/nc"},
      {"/db", "/ac"},
      {"/db", "/ac", "/ntab"},
      {"/nc", "/f"},
      {"/ac", "/f", "/lo"},
      {"/nc", "/f", "/s"},
      {"/ac", "/f", "/d"},
  };
  ASSERT_FALSE(demoCase({}).image.empty());
  for (const auto &mode : modes) {
    std::string name;
    for (const std::string &option : mode)
      name += option + " ";
    RoundTripCase c = demoCase(mode);
    // DB source keeps no execute address.
    if (mode.front() == "/db") c.execute = 0;
    const RoundTripResult result = runRoundTrip(c);
    EXPECT_TRUE(result.same) << name << "\n"
                             << result.assemblerErrors << result.pbfHeader << "\n"
                             << result.source;
    // Its CASE tables match their counts: no warning either.
    EXPECT_EQ(result.assemblerErrors, "") << name;
  }
}

// Images of whole instructions with every first byte, immediate operands of every value class
// and relative jumps both ways; the source must give back every byte.
TEST(AssemblerRoundTrip, GeneratedCodeOfEveryFirstByte) {
  std::mt19937 random(61860);
  for (int round = 0; round < 40; ++round) {
    RoundTripCase c;
    c.start = 0x2000 + static_cast<std::uint32_t>(round) * 0x100;
    while (c.image.size() < 300) {
      const auto first = static_cast<std::uint8_t>(random());
      const OpcodeEntry *row = opcodeOfFirstByte(first);
      // CASE tables and jump targets inside instructions belong to the fuller round trip.
      if (row == nullptr || row->kind == OperandKind::caseTableStart) continue;
      if (row->kind == OperandKind::relativeForward || row->kind == OperandKind::relativeBackward) {
        // Forward by 1 reaches the next instruction, back by 1 the jump itself.
        c.image.push_back(first);
        c.image.push_back(1);
        continue;
      }
      c.image.push_back(first);
      for (int i = 1; i < row->length; ++i)
        c.image.push_back(static_cast<std::uint8_t>(random()));
    }
    c.options =
        round % 2 == 0 ? std::vector<std::string>{"/nc"} : std::vector<std::string>{"/ac", "/c"};
    const RoundTripResult result = runRoundTrip(c);
    EXPECT_TRUE(result.same) << "round " << round << "\n" << result.assemblerErrors;
  }
}

// The field limits as the assembler meets them: the last value that fits and the first that does
// not, relative jumps by distance in their own direction.
TEST(AssemblerEncoding, FieldLimitsAndReach) {
  struct Case {
    std::string_view mnemonic;
    std::uint32_t value;
    bool fits;
  };
  const Case cases[] = {
      {"LIA", 0xFF, true},          {"LIA", 0x100, false},  {"LIDP", 0xFFFF, true},
      {"LIDP", 0x10000, false},     {"LP", 63, true},       {"LP", 64, false},
      {"CAL", 0x1FFF, true},        {"CAL", 0x2000, false}, {"JRP", 0x1001 + 255, true},
      {"JRP", 0x1001 + 256, false}, {"JRP", 0x1000, false}, {"JRM", 0x1001 - 255, true},
      {"JRM", 0x1001 - 256, false}, {"JRM", 0x1002, false}, {"JRM", 0xFFFFFFFE, false},
  };
  for (const Case &c : cases) {
    const std::uint32_t values[1] = {c.value};
    const EncodedInstruction encoded = encodeInstruction(c.mnemonic, values, 0x1000);
    EXPECT_EQ(encoded.status == EncodeStatus::ok, c.fits) << c.mnemonic << " " << c.value;
    if (!c.fits) {
      EXPECT_FALSE(fieldProblem(*rowOfMnemonic(c.mnemonic), 0x1000, values, 1).empty());
    }
  }
  // Below address 0 the target wraps: JRM at 0002 back by 5 reaches $FFFFFFFE.
  const std::uint32_t wrapped[1] = {0xFFFFFFFEu};
  const EncodedInstruction back = encodeInstruction("jrm", wrapped, 2);
  EXPECT_EQ(back.status, EncodeStatus::ok);
  EXPECT_EQ(back.bytes[1], 5);
}

struct Assembled {
  int status = -1;
  std::string err;
  MemoryPlatform platform;
};

/// Runs the assembler on prog.s with the given text and further files; prog_as.bin exists before
/// the run with the text "old", so an error run can be seen to leave it alone.
void assembleText(Assembled &out, const std::string &source,
                  const std::vector<std::pair<std::string, std::string>> &files = {},
                  std::vector<std::string> options = {}) {
  out.platform.putFile("prog.s", source);
  out.platform.putFile("prog_as.bin", "old");
  for (const auto &[name, text] : files)
    out.platform.putFile(name, text);
  std::vector<std::string> args{"sc61860as", "prog.s"};
  args.insert(args.end(), options.begin(), options.end());
  out.status = exitCode(runAssembler(args, out.platform));
  out.err = out.platform.err;
}

std::string picture(std::uint32_t width, std::uint32_t height) {
  // A 1-bit bitmap of the size with every pixel light.
  const std::uint32_t stride = (width + 31) / 32 * 4;
  const std::uint32_t pixels = stride * height;
  std::string bmp(62 + pixels, '\xFF');
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bmp[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, 62 + pixels);
  put32(6, 0);
  put32(10, 62);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put32(26, 0x00010001);
  put32(30, 0);
  put32(34, pixels);
  put32(38, 3780);
  put32(42, 3780);
  put32(46, 0);
  put32(50, 0);
  put32(54, 0);
  put32(58, 0x00FFFFFF);
  return bmp;
}

// Every error: its message line, the offending line after it, exit status 1, and no output
// created or changed.
TEST(AssemblerErrors, GoldenTable) {
  struct Case {
    std::string source;
    std::vector<std::string> messages; ///< lines of standard error, in order
    std::vector<std::pair<std::string, std::string>> files = {};
  };
  const std::vector<Case> cases = {
      {"\tORG $4000\n\tNOP\n", {"prog.s:2:2: error: unknown mnemonic NOP", "\tNOP", "\t^"}},
      {"\tORG $4000\n\tLIA\n", {"prog.s:2:2: error: LIA takes 1 operand"}},
      {"\tORG $4000\n\tRTN $12\n", {"prog.s:2:6: error: RTN takes 0 operands"}},
      {"\tORG $4000\n\tLIA $100\n",
       {"prog.s:2:6: error: value $100 out of range $00..$FF for LIA"}},
      {"\tORG $4000\n\tLIDP 65536\n", {"prog.s:2:7: error: bad number or name in \"65536\""}},
      {"\tORG $4000\n\tLIDP $10000\n",
       {"prog.s:2:7: error: value $10000 out of range $0000..$FFFF for LIDP"}},
      {"\tORG $4000\n\tLP 64\n", {"prog.s:2:5: error: value $40 out of range $00..$3F for LP"}},
      {"\tORG $4000\n\tCAL $2000\n",
       {"prog.s:2:6: error: value $2000 out of range $0000..$1FFF for CAL"}},
      {"\tORG $4000\n\tJRP $4200\n",
       {"prog.s:2:6: error: relative target $4200 out of reach: distance 511, JRP reaches 0..255 "
        "bytes forward from the operand byte"}},
      {"\tORG $4000\n\tJRM $4002\n",
       {"prog.s:2:6: error: relative target $4002 out of reach: distance 1, JRM reaches 0..255 "
        "bytes back from the operand byte"}},
      {"\tORG $4000\n\tJP NOWHERE\n", {"prog.s:2:5: error: undefined label NOWHERE"}},
      {"\tORG $4000\nA:\n\tRTN\nA:\n\tRTN\n",
       {"prog.s:4:1: error: label A defined twice: $4001 here, $4000 at prog.s:2"}},
      {"X EQU 1\nX EQU 2\n\tORG 0\n\tRTN\n",
       {"prog.s:2:1: error: label X defined twice: $0002 here, $0001 at prog.s:1"}},
      {"X EQU Y\nY EQU X\n\tORG 0\n\tRTN\n", {"prog.s:1:7: error: X is defined through itself"}},
      {"\tORG $4000\n\tDB 1,2,3\n\tORG $4002\n\tDB 4\n",
       {"prog.s:3:2: error: region $4002-$4002 overlaps region $4000-$4002 of prog.s:1"}},
      {"\tORG $FFFE\n\tLIDP $1234\n", {"prog.s:2:2: error: address beyond $FFFF ($10000)"}},
      {"\tORG $10000\n", {"prog.s:1:2: error: ORG $10000 beyond $FFFF"}},
      {"\tRTN\n", {"prog.s:1:2: error: no ORG before the first byte"}},
      {"\tORG $4000\n\tINCLUDE(missing.h)\n",
       {"prog.s:2:10: error: cannot read INCLUDE file missing.h: No such file or directory"}},
      {"\tORG $4000\n\tINCBIN(missing.bmp)\n",
       {"prog.s:2:9: error: INCBIN missing.bmp: cannot read the file: No such file or directory"}},
      {"\tORG $4000\n\tINCBIN(bad.bmp)\n",
       {"prog.s:2:9: error: INCBIN bad.bmp: bad bitmap: Illigal bitmap data file."},
       {{"bad.bmp", "BM not a bitmap at all, but long enough to have a header of 62 bytes..."}}},
      {"\tORG $4000\n\tDB \"ABC\n", {"prog.s:2:5: error: string without its closing quote"}},
      {"\tORG $4000\n\tDB \"A\tB\"\n", {"prog.s:2:7: error: control character in a string"}},
      {"\tORG $4000\n\tDB 1,,2\n", {"prog.s:2:6: error: empty operand"}},
      {"\tORG $4000\n\tDB $100\n",
       {"prog.s:2:5: error: value $100 out of range 0..$FF (operand 1)"}},
      {"\tORG $4000\n\tDW 1,$10000\n",
       {"prog.s:2:7: error: value $10000 out of range 0..$FFFF (operand 2)"}},
      {"\tORG $4000\n\tDL 1\n", {"prog.s:2:5: error: DL takes a byte and an address"}},
      {"\tORG $4000\n\tLIA 5/0\n",
       {"prog.s:2:6: error: cannot calculate (division by zero, or \"(\" after an operand) in "
        "\"5/0\""}},
      {"\tORG $4000\n\tLIA (1+2\n", {"prog.s:2:6: error: parenthesis not closed in \"(1+2\""}},
      // Text after a whole expression is not dropped.
      {"\tORG $4000\n\tLIA 1)\n\tDB $12.N.L\n",
       {"prog.s:2:6: error: bad operand in \"1)\"",
        "prog.s:3:5: error: bad operand in \"$12.N.L\""}},
      {"\tORG LATER\nLATER:\n", {"prog.s:1:6: error: label not defined before this line: LATER"}},
      {"IF UNKNOWN\nENDIF\n\tORG 0\n\tRTN\n", {"prog.s:1:4: error: undefined label UNKNOWN"}},
      {"ELSE\n\tORG 0\n\tRTN\n", {"prog.s:1:1: error: ELSE without IF"}},
      {"IF 1\n\tORG 0\n\tRTN\n", {"prog.s:1:1: error: IF without ENDIF (the source ends first)"}},
      {"\tORG 0\n\tSTART $10000\n\tRTN\n",
       {"prog.s:2:8: error: START $10000 out of range 0..$FFFF"}},
      {"; nothing but a comment\n", {"prog.s: error: the source gives no bytes"}},
      {"\tORG 0\n\t$12\n", {"prog.s:2:2: error: expected a label, a directive or a mnemonic"}},
      {"\tORG 0\n1BAD:\n\tRTN\n", {"prog.s:2:1: error: bad label name 1BAD"}},
      // A file that includes itself, twice a file: reading stops at the depth limit.
      {"\tORG 0\n\tINCLUDE(prog.s)\n\tINCLUDE(prog.s)\n",
       {"prog.s:2:2: error: INCLUDE files nested more than 64 deep; reading stops here"}},
      // Every error of the run is reported, in the order of the lines.
      {"\tORG 0\n\tLIA 256\n\tFOO\n\tJP BAR\n",
       {"prog.s:2:6: error: value $100 out of range $00..$FF for LIA", "\tLIA 256", "\t    ^",
        "prog.s:3:2: error: unknown mnemonic FOO", "\tFOO", "\t^",
        "prog.s:4:5: error: undefined label BAR", "\tJP BAR", "\t   ^",
        "3 errors; nothing written."}},
      // Errors in an included file name that file.
      {"\tINCLUDE(sub.h)\n\tORG 0\n\tRTN\n",
       {"sub.h:2:1: error: EQU without a value"},
       {{"sub.h", "A EQU 1\nB EQU\n"}}},
  };
  for (const Case &c : cases) {
    Assembled run;
    assembleText(run, c.source, c.files);
    EXPECT_EQ(run.status, 1) << c.source;
    std::size_t from = 0;
    for (const std::string &message : c.messages) {
      const std::size_t at = run.err.find(message + "\n", from);
      EXPECT_NE(at, std::string::npos) << "missing: " << message << "\nin:\n" << run.err;
      if (at != std::string::npos) from = at + message.size();
    }
    EXPECT_EQ(run.platform.fileText("prog_as.bin"), "old") << c.source;
    EXPECT_EQ(run.platform.files.size(), 2 + c.files.size()) << c.source;
  }
}

TEST(AssemblerErrors, ReportsStopAtTheCapButTheCountGoesOn) {
  std::string source = "\tORG 0\n";
  for (int i = 0; i < 150; ++i)
    source += "\tLIA 999\n";
  Assembled run;
  assembleText(run, source);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("150 errors (the first 100 shown); nothing written."), std::string::npos);
}

TEST(AssemblerSource, HandWrittenProgram) {
  const std::string source = "; a hand-written program\n"
                             "\tINCLUDE(names.h)\n"
                             "COUNT: EQU LAST-FIRST+1   ; forward references\n"
                             "\tORG &H1000\n"
                             "FIRST:\tLIA COUNT\n"
                             "\tLP REG\n"
                             "again\tJRNZM again\n"
                             "\tCAL ROM\n"
                             "IF FAST\n"
                             "\tLIB 1\n"
                             "ELSE\n"
                             "\tLIB 2\n"
                             "ENDIF\n"
                             "LAST:\tRTN\n"
                             "\tORG $1010\n"
                             "\tDB \"A;B#\",$FF,&B101,\"\xE0\xFF\"\n"
                             "\tDW LAST,$1234\n"
                             "\tSTART FIRST\n";
  const std::string names = "ROM EQU $1D12\nREG: EQU 5\nFAST EQU 0\nTBL SAW $1010,$1011\n";
  Assembled run;
  assembleText(run, source, {{"names.h", names}}, {"/p"});
  ASSERT_EQ(run.status, 0) << run.err;
  // LIA 10 (LAST is 9 bytes after FIRST), LP 5, JRNZM back 1, CAL $1D12, LIB 2, RTN; zeros up to
  // $1010; the string with ";" and "#", FF, 05, E0 FF; the words high byte first.
  const std::string pbf = run.platform.fileText("prog_as.pbf");
  EXPECT_EQ(pbf.substr(0, pbf.find('\r')), "PROG_AS.EXE,4096,4123,4096");
  EXPECT_NE(pbf.find("020A852901FD12030237"
                     "000000000000"
                     "413B4223FF05E0FF10091234"),
            std::string::npos)
      << pbf;
}

TEST(AssemblerSource, LongChainsOfNamesWorkOutWithoutDepth) {
  // N0 EQU N1+1, N1 EQU N2+1, ... each name defined through the next: worked out on a stack of
  // its own, not on the call stack, and in one walk.
  constexpr int count = 50000;
  std::string source = "\tORG 0\n\tLIDP N0\n";
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on chained string sums.
  for (int i = 0; i < count; ++i) {
    source += 'N';
    source += std::to_string(i);
    source += " EQU N";
    source += std::to_string(i + 1);
    source += "+1\n";
  }
  source += 'N';
  source += std::to_string(count);
  source += " EQU 7\n";
  Assembled run;
  assembleText(run, source);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
  const std::uint32_t value = count + 7;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"),
            std::string({'\x10', static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}));
}

// A chain of names that ends without a value, in either order of the lines, and a cycle: each
// name is reported on its own line, after one walk along the chain (a walk for each name took
// 10 s for 8,000 names; here 100,000 would take many minutes and reach the tests' time limit).
TEST(AssemblerSource, BrokenChainsAndCyclesOfNamesTakeOneWalk) {
  constexpr int count = 100000;
  struct Shape {
    const char *what;
    int next;          ///< N[i] EQU N[i + next]+1
    bool reversed;     ///< lines from the last name to the first
    bool cycle;        ///< the last name leads back to the first
    std::string first; ///< the first message
  };
  const std::vector<Shape> shapes = {
      {"forward chain", 1, false, false,
       "prog.s:3:8: error: N0 is defined through a name without a value"},
      {"backward chain", 1, true, false, "prog.s:3:12: error: undefined label N100000"},
      {"cycle", 1, false, true, "prog.s:3:8: error: N0 is defined through itself"},
  };
  for (const Shape &shape : shapes) {
    std::string source = "\tORG 0\n\tLIDP N0\n";
    for (int k = 0; k < count; ++k) {
      const int i = shape.reversed ? count - 1 - k : k;
      const int next = shape.cycle ? (i + shape.next) % count : i + shape.next;
      source += 'N';
      source += std::to_string(i);
      source += " EQU N";
      source += std::to_string(next);
      source += "+1\n";
    }
    Assembled run;
    assembleText(run, source);
    EXPECT_EQ(run.status, 1) << shape.what;
    EXPECT_TRUE(run.err.starts_with(shape.first + "\n")) << shape.what << "\n"
                                                         << run.err.substr(0, 300);
    EXPECT_NE(run.err.find(std::to_string(count) + " errors (the first 100 shown)"),
              std::string::npos)
        << shape.what;
  }
}

TEST(AssemblerSource, SymbolFileNamesMeetTheEquBlock) {
  // INCLUDE(symbol.h) next to the EQU block the disassembler wrote: the same name with the same
  // value is no conflict, and the area lines are skipped.
  const std::string source = "\tINCLUDE(symbol.h)\nOUT\tEQU\t$1234\t;out\n\n"
                             "ORG\t$5000\n;\n\tCALL\tOUT\nTBL:\n\tDB\t$01\n";
  Assembled run;
  assembleText(run, source, {{"symbol.h", "OUT EQU $1234\nTBL SA $5003,$5003\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"), std::string("\x78\x12\x34\x01", 4));
}

TEST(AssemblerSource, OrgAndIfKnowEveryNameDefinedBeforeThem) {
  // ORG and IF are worked out as they are read, with the names of all lines before them: an
  // EQU, a label, and a label of a later region.
  const std::string source = "BASE EQU $4000\n\tORG BASE\nFIRST:\tLIA 1\n\tORG FIRST+4\n"
                             "SECOND:\nIF SECOND-FIRST-4\n\tLIA 2\nELSE\n\tLIA 3\nENDIF\n";
  Assembled run;
  assembleText(run, source);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"), std::string("\x02\x01\x00\x00\x02\x03", 6));
}

TEST(AssemblerSource, NamesOfEveryLengthStayApart) {
  // Names of 1 to 16 characters, and each with one character changed at every place: each keeps
  // its own value, wherever the names are cut into the words the table compares.
  std::string source;
  std::string uses = "\tORG 0\n";
  std::string expected;
  for (std::size_t length = 1; length <= 16; ++length) {
    for (std::size_t changed = 0; changed <= length; ++changed) {
      std::string name(length, 'N');
      if (changed < length) name[changed] = 'm';
      const auto value = static_cast<char>(expected.size());
      source += name + " EQU " + std::to_string(expected.size()) + "\n";
      uses += "\tDB " + name + "\n";
      expected.push_back(value);
    }
  }
  Assembled run;
  assembleText(run, source + uses);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"), expected);
}

TEST(AssemblerSource, PictureReadBackInBands) {
  // A 16 x 16 picture gives two bands of 16 bytes; the top-left pixel dark sets bit 0 of the
  // first byte.
  std::string bmp = picture(16, 16);
  bmp[62 + 15 * 4] = 0x7F; // stored last: the top row, its first pixel dark
  Assembled run;
  assembleText(run, "\tORG $100\n\tINCBIN(pic.bmp)\n", {{"pic.bmp", bmp}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected(32, '\0');
  expected[0] = 1;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"), expected);
}

TEST(AssemblerSource, GapsBetweenRegionsAreZero) {
  Assembled run;
  assembleText(run, "\tORG $10\n\tDB 1\n\tORG $13\n\tDB 2\n\tORG $11\n\tDB 3\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.platform.fileText("prog_as.bin"), std::string("\x01\x03\x00\x02", 4));
}

// Lines of every shape the cutter meets: strings holding ";", "#", "," and blanks, comments
// after either character, labels with and without colon, tabs, a carriage return at the end,
// control characters in strings, empty operands between commas. The operands are those of the
// text after a label's colon and its word, or of rest.
TEST(AssemblerSource, LineCutterTable) {
  struct Case {
    std::string_view line;
    std::string_view problem;
    std::string_view lead = {};
    bool colon = false;
    bool column0 = false;
    std::string_view second = {};
    std::string_view afterSecond = {};
    std::string_view rest = {};
    std::string_view comment = {};
    std::vector<std::string> operands = {};
  };
  // A row to a line reads better than a field to a line.
  // clang-format off
  const std::vector<Case> cases = {
      {"LBL:\tDB\t\"a;b\",$01 ; note\r", "", "LBL", true, true, "DB", "\t\"a;b\",$01 ",
       "\tDB\t\"a;b\",$01 ", " note", {"\"a;b\"", "$01"}},
      {"\tJP\tLBL39A8\t\t;  return value", "", "JP", false, false, "LBL39A8", "\t\t",
       "\tLBL39A8\t\t", "  return value", {"LBL39A8"}},
      {"AREA0004\tEQU\t$BA80\t; pointer line", "", "AREA0004", false, true, "EQU", "\t$BA80\t",
       "\tEQU\t$BA80\t", " pointer line", {"EQU$BA80"}},
      // Without a second word, afterSecond starts after the blanks.
      {"\tDB\t\"#,; \",, $0 1\t# hash", "", "DB", false, false, "", "\"#,; \",, $0 1\t",
       "\t\"#,; \",, $0 1\t", " hash", {"\"#,; \"", "", "$01"}},
      {"\tDB\t$8B,$6D\r", "", "DB", false, false, "", "$8B,$6D", "\t$8B,$6D", "", {"$8B", "$6D"}},
      {"\tLIDP\tAREA0862+2*1+1", "", "LIDP", false, false, "AREA0862", "+2*1+1",
       "\tAREA0862+2*1+1", "", {"AREA0862+2*1+1"}},
      {"LBL JP X , Y", "", "LBL", false, true, "JP", " X , Y", " JP X , Y", "", {"JPX", "Y"}},
      {"NAME:EQU 5", "", "NAME", true, true, "EQU", " 5", "EQU 5", "", {"5"}},
      {"x: :y", "", "x", true, true, "", ":y", " :y", "", {":y"}},
      // Without a lead word, rest starts after the blanks.
      {"  \"ab\" ; c", "", "", false, false, "", "\"ab\" ", "\"ab\" ", " c", {"\"ab\""}},
      {"\tDB\t\"\xE0\xFF\",\",\"", "", "DB", false, false, "", "\"\xE0\xFF\",\",\"",
       "\t\"\xE0\xFF\",\",\"", "", {"\"\xE0\xFF\"", "\",\""}},
      {";only a comment\r", "", "", false, false, "", "", "", "only a comment", {}},
      {"LBL:\t\t\t;", "", "LBL", true, true, "", "", "\t\t\t", "", {}},
      {"\r", "", "", false, false, "", "", "", "", {}},
      {"", "", "", false, false, "", "", "", "", {}},
      {"\tDB \"abc", "string without its closing quote"},
      {"\tDB \"a;b\" ; \"", "", "DB", false, false, "", "\"a;b\" ", " \"a;b\" ", " \"", {"\"a;b\""}},
      {"\tDB \"a\tb\"", "control character in a string"},
      {"\tDB \"a\x01\" ; fine after", "control character in a string"},
      {"\tDB 1 ; \"\x01", "", "DB", false, false, "1", " ", " 1 ", " \"\x01", {"1"}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SourceLine cut;
    const std::string_view problem = describe(splitSourceLine(c.line, cut));
    EXPECT_EQ(problem, c.problem) << c.line;
    if (!problem.empty()) continue;
    EXPECT_EQ(cut.lead, c.lead) << c.line;
    EXPECT_EQ(cut.leadColon, c.colon) << c.line;
    EXPECT_EQ(cut.leadAtColumn0, c.column0) << c.line;
    EXPECT_EQ(cut.second, c.second) << c.line;
    EXPECT_EQ(cut.afterSecond, c.afterSecond) << c.line;
    EXPECT_EQ(cut.rest, c.rest) << c.line;
    EXPECT_EQ(cut.comment, c.comment) << c.line;
    EXPECT_EQ(splitOperands(cut.leadColon ? cut.afterSecond : cut.rest), c.operands) << c.line;
  }
}

// The line cutter and the operand store scan by character class and keep views where they can;
// on generated lines of the characters that matter they agree with a plain reading, a character
// at a time: comments from ";" or "#" outside quotes, operands split at commas outside quotes,
// blanks outside quotes dropped.
TEST(AssemblerSource, LineAndOperandCuttingAgreesWithAPlainReading) {
  const auto plainOperands = [](std::string_view text) {
    std::vector<std::string> out;
    if (text.find_first_not_of(" \t") == std::string_view::npos) return out;
    out.emplace_back();
    bool quoted = false;
    for (const char c : text) {
      if (c == '"') quoted = !quoted;
      if (!quoted && c == ',') {
        out.emplace_back();
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) continue;
      out.back().push_back(c);
    }
    return out;
  };
  const std::string alphabet = "ab1_ \t,\";#$+:\x01\xE0";
  std::mt19937 random(15);
  OperandStore store(*std::pmr::new_delete_resource());
  std::vector<std::string> texts; // the store's views point into them
  texts.reserve(4000);
  std::vector<std::string> expected;
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    const auto length = random() % 24;
    for (std::uint32_t i = 0; i < length; ++i)
      line.push_back(alphabet[random() % alphabet.size()]);
    SourceLine cut;
    const std::string_view problem = describe(splitSourceLine(line, cut));
    // The plain reading of the comment and of strings.
    bool quoted = false;
    std::size_t commentAt = std::string::npos;
    std::string_view plainProblem;
    for (std::size_t i = 0; i < line.size() && plainProblem.empty(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c < 0x20) {
        plainProblem = "control character in a string";
      } else if (!quoted && (c == ';' || c == '#')) {
        commentAt = i;
        break;
      }
    }
    if (plainProblem.empty() && quoted) plainProblem = "string without its closing quote";
    ASSERT_EQ(problem, plainProblem) << line;
    if (!problem.empty()) continue;
    const std::string_view code = std::string_view(line).substr(0, commentAt);
    if (commentAt != std::string::npos) {
      EXPECT_EQ(cut.comment, line.substr(commentAt + 1));
    }
    // The lead word, its colon and the rest make up the code again, blanks before the word
    // aside.
    const std::size_t leadAt = code.find_first_not_of(" \t");
    const std::string_view words = leadAt == std::string_view::npos ? "" : code.substr(leadAt);
    EXPECT_EQ(std::string(cut.lead) + (cut.leadColon ? ":" : "") + std::string(cut.rest), words)
        << line;
    // Each word is a whole run of label characters; the second one follows the blanks of rest.
    const auto isLabelRun = [](std::string_view word) {
      return std::all_of(word.begin(), word.end(), isLabelCharacter);
    };
    const std::size_t secondAt = cut.rest.find_first_not_of(" \t");
    const std::string_view fromSecond =
        secondAt == std::string_view::npos ? "" : cut.rest.substr(secondAt);
    EXPECT_EQ(std::string(cut.second) + std::string(cut.afterSecond), fromSecond) << line;
    EXPECT_TRUE(isLabelRun(cut.lead) && isLabelRun(cut.second)) << line;
    EXPECT_FALSE(!cut.leadColon && !cut.rest.empty() && isLabelCharacter(cut.rest.front()));
    EXPECT_FALSE(!cut.afterSecond.empty() && isLabelCharacter(cut.afterSecond.front())) << line;
    EXPECT_EQ(cut.leadAtColumn0, !cut.lead.empty() && leadAt == 0) << line;

    const std::string &text = texts.emplace_back(code);
    store.append(text);
    for (std::string &operand : plainOperands(text))
      expected.push_back(std::move(operand));
  }
  ASSERT_EQ(store.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(store[i], expected[i]) << i;
}

TEST(AssemblerCommandLine, NamesAndOptions) {
  EXPECT_EQ(defaultAssemblerOutputName("prog.s", rawFormat()), "prog_as.bin");
  EXPECT_EQ(defaultAssemblerOutputName("dir.x/prog", *formatNamed("pbf")), "dir.x/prog_as.pbf");
  EXPECT_EQ(defaultAssemblerOutputName("a.b.s", *formatNamed("db")), "a.b_as.s");
  EXPECT_EQ(assemblerListingName("prog.s"), "prog_as.prn");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string file; ///< written, or empty
  };
  const std::vector<Case> cases = {
      {{"sc61860as", "prog.s"}, 0, "prog_as.bin"},
      {{"sc61860as", "prog.s", "/HEX"}, 0, "prog_as.ihx"},
      {{"sc61860as", "prog.s", "/pj"}, 0, "prog_as.hex"},
      {{"sc61860as", "prog.s", "/bas"}, 0, "prog_as.bas"},
      {{"sc61860as", "prog.s", "/DB"}, 0, "prog_as.s"},
      {{"sc61860as", "prog.s", "/o", "out.bin"}, 0, "out.bin"},
      {{"sc61860as", "prog.s", "/l"}, 0, "prog_as.prn"},
      {{"sc61860as", "prog.s", "/Hex"}, 1, ""},
      {{"sc61860as", "prog.s", "/o"}, 1, ""},
      {{"sc61860as", "prog.s", "/o", "prog.s"}, 1, ""},
      {{"sc61860as", "prog.s", "-Mprog.d"}, 0, "prog.d"},
      {{"sc61860as", "prog.s", "--deps=prog.d"}, 0, "prog.d"},
      {{"sc61860as", "prog.s", "-M"}, 1, ""},
      {{"sc61860as", "prog.s", "-M", "prog.s"}, 1, ""},
      {{"sc61860as", "prog.s", "-M", "prog_as.bin"}, 1, ""},
      {{"sc61860as", "prog.s", "/l", "--deps", "prog_as.prn"}, 1, ""},
      {{"sc61860as"}, 1, ""},
      {{"sc61860as", "--help"}, 0, ""},
      {{"sc61860as", "-h"}, 0, ""},
      {{"sc61860as", "--version"}, 0, ""},
  };
  for (const Case &c : cases) {
    MemoryPlatform platform;
    platform.putFile("prog.s", "\tORG $4000\n\tLIA $12\n\tSTART $4000\n");
    EXPECT_EQ(exitCode(runAssembler(c.args, platform)), c.status) << c.args.back();
    if (!c.file.empty()) {
      EXPECT_TRUE(platform.hasFile(c.file)) << c.file;
    } else {
      EXPECT_EQ(platform.files.size(), 1u) << c.args.back();
    }
  }
}

// A name make cannot read (a line break in it) leaves no output at all; a rule that cannot be
// written leaves the image.
TEST(AssemblerCommandLine, DependencyRuleThatCannotBeWritten) {
  MemoryPlatform platform;
  platform.putFile("a\nb.s", "\tORG $4000\n\tLIA $12\n");
  EXPECT_EQ(runAssembler({"sc61860as", "a\nb.s", "-M", "prog.d"}, platform), ExitStatus::failed);
  EXPECT_EQ(platform.files.size(), 1u);
  platform.putFile("prog.s", "\tORG $4000\n\tLIA $12\n");
  platform.writeLimit["prog.d"] = 5;
  EXPECT_EQ(runAssembler({"sc61860as", "prog.s", "-M", "prog.d"}, platform),
            ExitStatus::notWritten);
  EXPECT_FALSE(platform.hasFile("prog.d"));
  EXPECT_TRUE(platform.hasFile("prog_as.bin"));
}

TEST(AssemblerCommandLine, OutputThatCannotBeWrittenGivesTwo) {
  MemoryPlatform platform;
  platform.putFile("prog.s", "\tORG $4000\n\tLIA $12\n");
  platform.refuseOpen.insert("prog_as.bin");
  EXPECT_EQ(runAssembler({"sc61860as", "prog.s"}, platform), ExitStatus::notWritten);
  platform.refuseOpen.clear();
  platform.writeLimit["prog_as.ihx"] = 5;
  EXPECT_EQ(runAssembler({"sc61860as", "prog.s", "/hex"}, platform), ExitStatus::notWritten);
  EXPECT_FALSE(platform.hasFile("prog_as.ihx"));
  // The reason on standard error names the program that failed.
  EXPECT_NE(platform.err.find("sc61860as: prog_as.ihx: "), std::string::npos) << platform.err;
}

} // namespace
