/*
 * Checks readSymbolFile, which reads the file named symbol.h through the test platform, defines
 * labels and data areas from its lines, prints a header plus warnings and errors with the
 * offending line, and returns a message code: 1 on a normal end. Each test puts file contents with
 * putFile before the read, then checks the code, the printed text, the labels in order and the
 * areas. Table tests build a fresh TestRun per case, because labels, areas and reader state from
 * one read stay in the run and would change the results of the next case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "disasm/auto_labels.h"
#include "symbols/symbol_reader.h"
#include "test_support.h"

namespace {

class SymbolReaderTest : public ::testing::Test {
protected:
  // Reads into the fixture's single TestRun and clears nothing first, so a test that needs a
  // second independent read uses its own TestRun, as the conditional nesting test does.
  Message read(std::string_view symbolFile) {
    t.platform.putFile("symbol.h", symbolFile);
    const Message result =
        readSymbolFile(t.run.platform, t.run.labels, t.run.areas, t.run.symbolReader);
    // Every stream is released whatever the outcome.
    EXPECT_EQ(t.run.symbolReader.mainStream, nullptr);
    EXPECT_TRUE(t.run.symbolReader.includes.empty());
    return result;
  }
  // Empty when no label of that exact name was defined, which is how tests check that a line was
  // skipped or never read.
  std::optional<std::uint32_t> label(std::string_view name) const { return addressOf(t.run, name); }
  // Names in the order entries() gives them; the expected lists in the tests follow the order the
  // lines were read, with included lines at the place of their include.
  std::vector<std::string> labelNames() const {
    std::vector<std::string> names;
    for (const auto &entry : t.run.labels.entries())
      names.emplace_back(entry.name);
    return names;
  }

  // platform holds the files to read, the names refused at open and the printed output; run holds
  // what readSymbolFile is given.
  TestRun t;
};

// Printed first whenever the symbol file opens, so every expected output begins with it.
constexpr std::string_view header = "Read Symbol file.\n";

// With no symbol.h put, the result is still 1 and not even the header is printed.
TEST_F(SymbolReaderTest, WithoutSymbolFileNothingIsPrinted) {
  EXPECT_EQ(readSymbolFile(t.run.platform, t.run.labels, t.run.areas, t.run.symbolReader), 1);
  EXPECT_EQ(t.platform.out, "");
}

TEST_F(SymbolReaderTest, CommentsAndBlankLinesReadToTheEnd) {
  // Lines starting with ';' or '#', empty lines and lines of only spaces or tabs are passed over;
  // "FOO BAR" and "X: SAVE 1" also print nothing and leave no label or area.
  EXPECT_EQ(read("; a comment\n\n   \n\t\n# another\nFOO BAR\nX: SAVE 1\n"), 1);
  EXPECT_EQ(t.platform.out, header);
  EXPECT_TRUE(t.run.labels.empty());
  EXPECT_TRUE(t.run.areas.areas().empty());
}

TEST_F(SymbolReaderTest, EquInEveryForm) {
  // Each form gives 16: the colon after the name is optional and may touch EQU, spaces and tabs
  // both separate, EQU is read in any case, the operand may be an expression such as 8+8, and a
  // trailing ",99" or carriage return is ignored.
  const std::string_view lines[] = {
      "VAL EQU $10", "VAL: EQU $10", "VAL:EQU $10",    "  VAL:\tEQU\t$10", "VAL equ $10",
      "VAL eQu 8+8", "VAL: equ 16",  "VAL EQU $10,99", "VAL EQU $10\r",
  };
  for (std::string_view line : lines) {
    // A fresh run per line, since reusing one run would define VAL again and draw a warning.
    TestRun fresh;
    fresh.platform.putFile("symbol.h", std::string(line) + "\n");
    EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                             fresh.run.symbolReader),
              1)
        << line;
    EXPECT_EQ(addressOf(fresh.run, "VAL"), 16u) << line;
    EXPECT_EQ(fresh.platform.out, header) << line;
  }
}

TEST_F(SymbolReaderTest, LabelsKeepTheirCaseAndComment) {
  // Label names keep their case, so val and VAL are two labels; the stored comment keeps the space
  // after the ';'.
  EXPECT_EQ(read("val: equ $10\nVAL EQU 5 ; five\n"), 1);
  EXPECT_EQ(label("val"), 16u);
  EXPECT_EQ(label("VAL"), 5u);
  ASSERT_NE(commentOf(t.run, "VAL"), nullptr);
  EXPECT_EQ(*commentOf(t.run, "VAL"), " five");
}

TEST_F(SymbolReaderTest, LabelTableObjectionsAreWarningsAndReadingGoesOn) {
  // A EQU 2 is refused with 008 and A keeps 1; B EQU 1 shares A's value and draws 020 but is still
  // defined; C EQU 3 after MODEL EQU 3 draws no warning; the second T is refused as a label. Each
  // warning echoes the line after a space, and reading goes on to end with 1.
  EXPECT_EQ(read("A EQU 1\nA EQU 2\nB EQU 1\nMODEL EQU 3\nC EQU 3\nT SA $10\nT SA $20\n"), 1);
  EXPECT_EQ(t.platform.out, std::string(header) +
                                "WARNING CODE:008 LABEL Already Defined\n"
                                " A EQU 2\n"
                                "WARNING CODE:020 Labels of the same value exist\n"
                                " B EQU 1\n"
                                "WARNING CODE:008 LABEL Already Defined\n"
                                " T SA $20\n");
  EXPECT_EQ(label("A"), 1u);
  EXPECT_EQ(label("B"), 1u);
  EXPECT_EQ(label("C"), 3u);
  EXPECT_EQ(label("T"), 0x10u);
  // The area of the refused label is still declared.
  EXPECT_EQ(t.run.areas.areas().size(), 2u);
}

// Reading ends at the first error, so each file holds one bad line. An IF operand is checked even
// inside a false section: "IF 0" then "IF FOO" gives 010, while the other lines of a false section
// are passed over unchecked.
TEST_F(SymbolReaderTest, ErrorsStopReadingWithCodeTextAndRawLine) {
  // Seventeen characters, one past the longest label name that reads.
  const std::string name17 = "ABCDEFGHIJKLMNOPQ";
  // A 32-character operand field, refused with 003.
  const std::string field32(32, '1');
  // result is the returned code and output what follows the header: the message line, then the raw
  // line after a space; a refused include, a failed nesting and a long name before SA print a line
  // of their own first.
  const struct {
    std::string file;
    int result;
    std::string output; // after the header
  } cases[] = {
      {"X EQU Y+1\n", 10, "ERROR CODE:010 Undefined LABEL\n X EQU Y+1\n"},
      {"IF FOO\n", 10, "ERROR CODE:010 Undefined LABEL\n IF FOO\n"},
      {"SA UNDEF\n", 10, "ERROR CODE:010 Undefined LABEL\n SA UNDEF\n"},
      {"IF 0\nIF FOO\nENDIF\nENDIF\n", 10, "ERROR CODE:010 Undefined LABEL\n IF FOO\n"},
      {"IF\n", 6, "ERROR CODE:006 Illegal Operand\n IF\n"},
      {"SA\n", 6, "ERROR CODE:006 Illegal Operand\n SA\n"},
      {"X SA\n", 6, "ERROR CODE:006 Illegal Operand\n X SA\n"},
      {"X EQU\n", 6, "ERROR CODE:006 Illegal Operand\n X EQU\n"},
      {"SA $1000,$0FFF\n", 6, "ERROR CODE:006 Illegal Operand\n SA $1000,$0FFF\n"},
      {"X SA $1000,$1003,5\n", 6, "ERROR CODE:006 Illegal Operand\n X SA $1000,$1003,5\n"},
      {"IF 1,2\n", 6, "ERROR CODE:006 Illegal Operand\n IF 1,2\n"},
      {"L: IF 1\n", 6, "ERROR CODE:006 Illegal Operand\n L: IF 1\n"},
      {"IF 1\nELSE X\n", 6, "ERROR CODE:006 Illegal Operand\n ELSE X\n"},
      {"IF 1\nENDIF X\n", 6, "ERROR CODE:006 Illegal Operand\n ENDIF X\n"},
      {"IF 1\nL: ENDIF\n", 6, "ERROR CODE:006 Illegal Operand\n L: ENDIF\n"},
      {"FOO BAR:\n", 6, "ERROR CODE:006 Illegal Operand\n FOO BAR:\n"},
      {"SA (1\n", 7, "ERROR CODE:007 Illegal ['']or[(]or[)]\n SA (1\n"},
      {"SA 1)\n", 7, "ERROR CODE:007 Illegal ['']or[(]or[)]\n SA 1)\n"},
      {"FOO:BAR:\n", 8, "ERROR CODE:008 LABEL Already Defined\n FOO:BAR:\n"},
      {"SA " + field32 + "\n", 3,
       "ERROR CODE:003 Oprand Length is Too Long\n SA " + field32 + "\n"},
      {"1X EQU 5\n", 9, "ERROR CODE:009 LABEL Type Mismatch\n 1X EQU 5\n"},
      {"X@. EQU 5\n", 9, "ERROR CODE:009 LABEL Type Mismatch\n X@. EQU 5\n"},
      {"2X: SA 5\n", 9, "ERROR CODE:009 LABEL Type Mismatch\n 2X: SA 5\n"},
      {"SA 5/0\n", 14, "ERROR CODE:014 Could Not Calculate\n SA 5/0\n"},
      {"FOO:\n", 12, "ERROR CODE:012 Operation Type Mismatch\n FOO:\n"},
      {"X: BAD 1\n", 12, "ERROR CODE:012 Operation Type Mismatch\n X: BAD 1\n"},
      {"L: INCLUDE(x.h)\n", 12, "ERROR CODE:012 Operation Type Mismatch\n L: INCLUDE(x.h)\n"},
      {name17 + " EQU 1\n", 4, "ERROR CODE:004 LABEL Length is Too Long\n " + name17 + " EQU 1\n"},
      {name17 + " SA 1\n", 4,
       "Label too long.[" + name17 + "]ERROR CODE:004 LABEL Length is Too Long\n " + name17 +
           " SA 1\n"},
      {name17 + ": SA 1\n", 4, "ERROR CODE:004 LABEL Length is Too Long\n " + name17 + ": SA 1\n"},
      {"SA 1\nSA 1\n", 16, "ERROR CODE:016 SA Address Already Defined\n SA 1\n"},
      {"SA $10,$1F\nX SA $18\n", 16, "ERROR CODE:016 SA Address Already Defined\n X SA $18\n"},
      {"INCLUDE sub.h\n", 17,
       "Invalid Include File Name.\nERROR CODE:017 Invalid Include File Name\n INCLUDE sub.h\n"},
      {"INCLUDE(missing.h)\n", 17,
       "Invalid Include File Name.\nERROR CODE:017 Invalid Include File Name\n "
       "INCLUDE(missing.h)\n"},
      {"INCLUDE()\n", 17, "ERROR CODE:017 Invalid Include File Name\n INCLUDE()\n"},
      {"INCLUDE\n", 17, "ERROR CODE:017 Invalid Include File Name\n INCLUDE\n"},
      {"ELSE\n", 19, "ERROR CODE:019 Illegal [#if] - [#endif]\n ELSE\n"},
      {"IF 1\nENDIF\nENDIF\n", 19, "ERROR CODE:019 Illegal [#if] - [#endif]\n ENDIF\n"},
  };
  // A fresh run per case, so no label or area from one case reaches the next.
  for (const auto &c : cases) {
    TestRun fresh;
    fresh.platform.putFile("symbol.h", c.file);
    EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                             fresh.run.symbolReader),
              c.result)
        << c.file;
    EXPECT_EQ(fresh.platform.out, std::string(header) + c.output) << c.file;
  }
}

TEST_F(SymbolReaderTest, DefinitionsBeforeAnErrorStay) {
  // Result 10 comes from B EQU C: A and the area at $100, read before it, stay, and D after it is
  // never read.
  EXPECT_EQ(read("A EQU 1\nSA $100\nB EQU C\nD EQU 4\n"), 10);
  EXPECT_EQ(label("A"), 1u);
  EXPECT_EQ(label("D"), std::nullopt);
  EXPECT_EQ(t.run.areas.areas().size(), 1u);
}

TEST_F(SymbolReaderTest, AreaDirectives) {
  // Each area directive takes start, optional end and optional element size; the length is end -
  // start + 1 when an end is given, e.g. $20FF - $2000 + 1 = 256, and otherwise 2 for SAW and 1
  // for the others here. Z gives bytes at $7100, length $7103 - $7100 + 1 = 4, element size 4.
  EXPECT_EQ(read("TBL SAW $1000\n"
                 "PIC SAB $2000,$20FF,$20\n"
                 "SAS $3000,$3009\n"
                 "SA $4000\n"
                 "SAB $5000,$50FF\n"
                 "UF EQU $6000\n"
                 "Y SA BUF\n"
                 "BUF EQU $7000\n"
                 "Z: SA BUF+$100,BUF+$103,4\n"
                 "w: saw $8000\n"
                 "X: SAVE $9000\n"),
            1);
  EXPECT_EQ(t.platform.out, std::string(header) +
                                "WARNING CODE:020 Labels of the same value exist\n"
                                " Y SA BUF\n");
  // Expected areas in the order the lines declared them; X: SAVE declares none.
  const struct {
    DataAreaKind kind;
    std::uint32_t start, length, elementSize;
  } expected[] = {
      {DataAreaKind::Words, 0x1000, 2, 0},  {DataAreaKind::Bits, 0x2000, 256, 32},
      {DataAreaKind::Text, 0x3000, 10, 0},  {DataAreaKind::Bytes, 0x4000, 1, 0},
      {DataAreaKind::Bits, 0x5000, 256, 0}, {DataAreaKind::Bits, 0x6000, 1, 0},
      {DataAreaKind::Bytes, 0x7100, 4, 4},  {DataAreaKind::Words, 0x8000, 2, 0},
  };
  const auto &areas = t.run.areas.areas();
  ASSERT_EQ(areas.size(), std::size(expected));
  for (std::size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(areas[i].kind, expected[i].kind) << i;
    EXPECT_EQ(areas[i].start, expected[i].start) << i;
    EXPECT_EQ(areas[i].length, expected[i].length) << i;
    EXPECT_EQ(areas[i].elementSize, expected[i].elementSize) << i;
  }
  // Only labelled areas define labels; "Y SA BUF" reads as SAB at UF.
  EXPECT_EQ(labelNames(), (std::vector<std::string>{"TBL", "PIC", "UF", "Y", "BUF", "Z", "w"}));
  EXPECT_EQ(label("Y"), 0x6000u);
  EXPECT_EQ(label("Z"), 0x7100u);
  EXPECT_EQ(label("X"), std::nullopt);
}

TEST_F(SymbolReaderTest, IncludeReadsTheFileAndGoesOn) {
  // sub.h ends without a line end and includes deeper.h, whose line ends in CR LF.
  t.platform.putFile("sub.h", "S EQU 2\nINCLUDE(deeper.h)\nU EQU 4\nLAST EQU 5");
  t.platform.putFile("deeper.h", "D EQU 3\r\n");
  EXPECT_EQ(read("include (sub.h)\nT EQU 1\nInclude(deeper.h) ; again\n"), 1);
  // Each include echoes its directive with the space before '(' and the comment dropped and its
  // case kept; deeper.h is read twice, so D EQU 3 on the second read draws 008. Labels come in
  // reading order, included lines at the place of their include.
  EXPECT_EQ(t.platform.out, std::string(header) + "include(sub.h)\n"
                                                  "INCLUDE(deeper.h)\n"
                                                  "Include(deeper.h)\n"
                                                  "WARNING CODE:008 LABEL Already Defined\n"
                                                  " D EQU 3\n");
  EXPECT_EQ(labelNames(), (std::vector<std::string>{"S", "D", "U", "LAST", "T"}));
}

TEST_F(SymbolReaderTest, SelfIncludeStopsAtTheNestingLimit) {
  // The file includes itself 255 times, each echoed, and the next open fails with 018 and a line
  // of its own.
  std::string expected(header);
  for (int i = 0; i < 255; ++i)
    expected += "INCLUDE(symbol.h)\n";
  expected +=
      "Could Not Nest Include.\nERROR CODE:018 Could Not Nest Include\n INCLUDE(symbol.h)\n";
  // Also on the file's last line without a line end, where the file has ended when the
  // include opens.
  for (const std::string_view end : {"\n", ""}) {
    SCOPED_TRACE(end.empty() ? "no line end" : "with line end");
    TestRun fresh;
    fresh.platform.putFile("symbol.h", "INCLUDE(symbol.h)" + std::string(end));
    // The time bound checks that the nesting ends rather than repeating without limit.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                             fresh.run.symbolReader),
              18);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(fresh.platform.out, expected);
    // The open includes are released even after the error.
    EXPECT_TRUE(fresh.run.symbolReader.includes.empty());
  }
}

TEST_F(SymbolReaderTest, IncludeThatCannotBeOpenedAnyMoreGives17) {
  // gone.h is refused at open, and gives the same 017 and the same lines as a missing file.
  t.platform.refuseOpen.insert("gone.h");
  EXPECT_EQ(read("A EQU 1\nINCLUDE(gone.h)\n"), 17);
  EXPECT_EQ(t.platform.out, std::string(header) + "Invalid Include File Name.\n"
                                                  "ERROR CODE:017 Invalid Include File Name\n"
                                                  " INCLUDE(gone.h)\n");
}

TEST_F(SymbolReaderTest, ConditionalSections) {
  // Labels expected in reading order: IF 0 skips to ELSE; an IF inside a false section stays false
  // through its ELSE; a second ELSE flips again, giving A and C; IF operands are expressions, 2-2
  // false and C=5 true; keywords read in any case; lines in a false section are not checked; an IF
  // left open at the end is no error.
  const struct {
    std::string_view file;
    std::vector<std::string> labels;
  } cases[] = {
      {"IF 0\nX EQU 1\nELSE\nX EQU 2\nENDIF\n", {"X"}},
      {"IF 0\nIF 1\nA EQU 1\nELSE\nB EQU 1\nENDIF\nENDIF\n", {}},
      {"IF 1\nA EQU 1\nELSE\nB EQU 2\nELSE\nC EQU 3\nENDIF\n", {"A", "C"}},
      {"IF 1\nIF 0\nA EQU 1\nENDIF\nB EQU 2\nENDIF\nC EQU 3\n", {"B", "C"}},
      {"IF 2-2\nA EQU 1\nENDIF\nB EQU 1\n", {"B"}},
      {"if 0\nA EQU 1\nelse\nB EQU 1\nEndIf\n", {"B"}},
      {"C EQU 5\nIF C=5\nA EQU 1\nENDIF\n", {"C", "A"}},
      {"IF 0\nX: BAD\nFOO:\nINCLUDE(missing.h)\nSA $1000,1\nENDIF\n", {}},
      {"IF 0\nA EQU 1\n", {}},
      {"IF 1 ; open to the end\nA EQU 1\n", {"A"}},
  };
  for (const auto &c : cases) {
    TestRun fresh;
    fresh.platform.putFile("symbol.h", c.file);
    EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                             fresh.run.symbolReader),
              1)
        << c.file;
    EXPECT_EQ(fresh.platform.out, header) << c.file;
    std::vector<std::string> names;
    for (const auto &entry : fresh.run.labels.entries())
      names.emplace_back(entry.name);
    EXPECT_EQ(names, c.labels) << c.file;
  }
}

TEST_F(SymbolReaderTest, ConditionalStateSpansIncludedFiles) {
  // open.h ends inside IF 0, so A is skipped; ELSE in symbol.h turns reading on; close.h defines
  // B, closes with ENDIF and opens IF 0 again, so C is skipped until the ENDIF in symbol.h, and D
  // is read.
  t.platform.putFile("open.h", "IF 0\n");
  t.platform.putFile("close.h", "B EQU 2\nENDIF\nIF 0\n");
  EXPECT_EQ(read("INCLUDE(open.h)\nA EQU 1\nELSE\nINCLUDE(close.h)\nC EQU 3\nENDIF\nD EQU 4\n"), 1);
  EXPECT_EQ(labelNames(), (std::vector<std::string>{"B", "D"}));
}

TEST_F(SymbolReaderTest, NestingOfConditionalsStopsAt255) {
  // 254 open IF 1 lines still let A be read; a 255th IF is refused with 019 before B.
  std::string deepest;
  for (int i = 0; i < 254; ++i)
    deepest += "IF 1\n";
  deepest += "A EQU 1\n";

  // The time bound covers both reads.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(read(deepest), 1);
  EXPECT_EQ(label("A"), 1u);

  TestRun tooDeep;
  tooDeep.platform.putFile("symbol.h", deepest + "IF 1\nB EQU 2\n");
  EXPECT_EQ(readSymbolFile(tooDeep.run.platform, tooDeep.run.labels, tooDeep.run.areas,
                           tooDeep.run.symbolReader),
            19);
  EXPECT_EQ(tooDeep.platform.out,
            std::string(header) + "ERROR CODE:019 Illegal [#if] - [#endif]\n IF 1\n");
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
}

TEST_F(SymbolReaderTest, LineLengthLimit) {
  // "A EQU 1;" and a comment padded to the wanted length.
  const auto lineOf = [](std::size_t length) { return "A EQU 1;" + std::string(length - 8, 'c'); };
  // The limit counts the carriage return: 255 characters pass with LF, but only 254 with CR LF,
  // since 254 + CR = 255.
  const struct {
    std::size_t length;
    std::string_view end;
    int result;
  } cases[] = {
      {255, "\n", 1},   {256, "\n", 2},   {257, "\n", 2},
      {254, "\r\n", 1}, {255, "\r\n", 2}, {256, "\r\n", 2},
  };
  for (const auto &c : cases) {
    TestRun fresh;
    const std::string line = lineOf(c.length);
    fresh.platform.putFile("symbol.h", line + std::string(c.end) + "B EQU 2\n");
    const std::string trace = std::to_string(c.length) + (c.end.size() == 2 ? " CR LF" : " LF");
    EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                             fresh.run.symbolReader),
              c.result)
        << trace;
    // On 002 nothing from the long line or after it is defined, and the echo holds at most 256
    // characters: the 257 LF case echoes 256, the 255 CR LF case echoes all 255 without the CR.
    if (c.result == 1) {
      EXPECT_EQ(fresh.platform.out, header) << trace;
      EXPECT_EQ(addressOf(fresh.run, "B"), 2u) << trace;
    } else {
      // The echo is what was read: 256 characters, carriage returns not stored.
      EXPECT_EQ(fresh.platform.out, std::string(header) +
                                        "ERROR CODE:002 Line Length is Too Long\n " +
                                        line.substr(0, std::min<std::size_t>(c.length, 256)) + "\n")
          << trace;
      EXPECT_EQ(addressOf(fresh.run, "A"), std::nullopt) << trace;
    }
  }
}

TEST_F(SymbolReaderTest, LineEnds) {
  // CR LF ends, a comment stored without the CR, and a last line with no line end all read.
  EXPECT_EQ(read("A EQU 1\r\nB: EQU 2 ; two\r\nC EQU 3"), 1);
  EXPECT_EQ(labelNames(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(*commentOf(t.run, "B"), " two");

  // The end-of-file mark ends the file; the line it ends still counts.
  TestRun endMark;
  // The literal is split after \x1a so that B is not read as part of the hex escape; B, after the
  // mark, is never read.
  endMark.platform.putFile("symbol.h", "A EQU 1\n\x1a"
                                       "B EQU 2\n");
  EXPECT_EQ(readSymbolFile(endMark.run.platform, endMark.run.labels, endMark.run.areas,
                           endMark.run.symbolReader),
            1);
  EXPECT_EQ(addressOf(endMark.run, "A"), 1u);
  EXPECT_EQ(addressOf(endMark.run, "B"), std::nullopt);
  TestRun markAfterText;
  // The mark right after text ends that line too, so A is still defined.
  markAfterText.platform.putFile("symbol.h", "A EQU 1\x1a"
                                             "B EQU 2\n");
  EXPECT_EQ(readSymbolFile(markAfterText.run.platform, markAfterText.run.labels,
                           markAfterText.run.areas, markAfterText.run.symbolReader),
            1);
  EXPECT_EQ(addressOf(markAfterText.run, "A"), 1u);
  EXPECT_EQ(addressOf(markAfterText.run, "B"), std::nullopt);
}

// Editors often leave out the final line end: every file, the symbol file and each include,
// must read the same with it and without it.
TEST_F(SymbolReaderTest, LastLineCountsWithOrWithoutItsLineEnd) {
  // Each case is read with no line end, with LF and with CR LF, the same end added to both
  // symbol.h and inc.h; deep.h always lacks one.
  const struct {
    std::string_view what;
    std::string_view symbolFile;
    std::string_view included; ///< "inc.h", with its own last line
    int result;
    std::vector<std::string> labels;
    std::string_view console; ///< after "Read Symbol file."
  } cases[] = {
      {"definition", "A EQU 1\nB EQU A+1", "", 1, {"A", "B"}, ""},
      {"area with name", "T: SAW $4000,$4003", "", 1, {"T"}, ""},
      {"include last in the symbol file",
       "A EQU 1\nINCLUDE(inc.h)",
       "I EQU 2\nJ EQU 3",
       1,
       {"A", "I", "J"},
       "INCLUDE(inc.h)\n"},
      {"include in the middle",
       "INCLUDE(inc.h)\nA EQU 1",
       "I EQU 2",
       1,
       {"I", "A"},
       "INCLUDE(inc.h)\n"},
      {"include from the last line of an include",
       "INCLUDE(inc.h)\nA EQU 1",
       "I EQU 2\nINCLUDE(deep.h)",
       1,
       {"I", "D", "A"},
       "INCLUDE(inc.h)\nINCLUDE(deep.h)\n"},
      {"conditional closed on the last line",
       "IF 0\nA EQU 1\nENDIF\nB EQU 2\nIF 1\nC EQU 3\nENDIF",
       "",
       1,
       {"B", "C"},
       ""},
      {"error on the last line",
       "A EQU 1\nB EQU UNDEFINED",
       "",
       10,
       {"A"},
       "ERROR CODE:010 Undefined LABEL\n B EQU UNDEFINED\n"},
      {"warning on the last line",
       "A EQU 1\nA EQU 2",
       "",
       1,
       {"A"},
       "WARNING CODE:008 LABEL Already Defined\n A EQU 2\n"},
  };
  for (const auto &c : cases) {
    for (const std::string_view end : {"", "\n", "\r\n"}) {
      SCOPED_TRACE(std::string(c.what) + (end.empty() ? ", no line end" : ", with line end"));
      TestRun fresh;
      fresh.platform.putFile("symbol.h", std::string(c.symbolFile) + std::string(end));
      fresh.platform.putFile("inc.h", std::string(c.included) + std::string(end));
      fresh.platform.putFile("deep.h", "D EQU 4");
      EXPECT_EQ(readSymbolFile(fresh.run.platform, fresh.run.labels, fresh.run.areas,
                               fresh.run.symbolReader),
                c.result);
      std::vector<std::string> names;
      for (const auto &entry : fresh.run.labels.entries())
        names.emplace_back(entry.name);
      EXPECT_EQ(names, c.labels);
      EXPECT_EQ(fresh.platform.out, std::string(header) + std::string(c.console));
      // Includes are released for each line end and each outcome, error or not.
      EXPECT_TRUE(fresh.run.symbolReader.includes.empty());
    }
  }
}

} // namespace
