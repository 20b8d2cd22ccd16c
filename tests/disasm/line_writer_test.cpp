/*
 * Tests how printLine and LineWriter lay out one disassembled line in listing, plain and addressed
 * modes, with either a tab or a space layout. The checks cover the label field, the mnemonic
 * field, the fill before a comment (counted from 8 plus the operand lengths), the hex byte and
 * character columns, string continuation lines and the cycle column. oneByteLine builds a one-byte
 * RTN line that most cases change one field of, and writeOne prints it with the run's mode and
 * layout. One test feeds many lines through LineWriter to a block stream and to a plain capture,
 * and checks that both give printLine's bytes and label definition offsets.
 */
#include <gtest/gtest.h>

#include "cpu/opcode_table.h"
#include "disasm/html_page.h"
#include "disasm/line_printer.h"
#include "disasm/line_writer.h"
#include "platform/memory_platform.h"
#include "writer_test_support.h"

namespace {

// Short form of spaces(n), so expected texts can count columns.
std::string sp(std::size_t n) {
  return spaces(n);
}

void setLayout(DisasmRun &run, SourceMode mode, bool tabs) {
  run.settings.sourceMode = mode;
  run.settings.useTabs = tabs;
}

/// A one-byte "RTN" at 4000 whose byte 37 shows as the character 7.
void oneByteLine(LineRecord &line) {
  // Clearing first keeps fields of an earlier line from carrying over, so each case sets only what
  // it checks.
  line.clear();
  line.address = 0x4000;
  line.length = 1;
  line.code = {0x37, 0, 0, 0};
  line.mnemonic = "RTN";
}

std::string writeOne(OutputRun &t) {
  std::string text;
  // The third LineLayout field is true here and results are compared through crlf;
  // TextsOfEveryLengthAreCopiedWhole passes false and expects bare '\n' line ends.
  printLine(t.run.line, LineLayout{t.run.settings.sourceMode, t.run.settings.useTabs, true}, text);
  return text;
}

// Pairs an operand length with the number of fill characters expected before the comment.
struct TabFillCase {
  std::size_t operandLength;
  std::size_t tabs;
};

TEST(LineWriter, TabLayoutCommentFillFollowsWidthCount) {
  // Width count = 8 + operand length.
  constexpr TabFillCase cases[] = {{0, 3},  {7, 3},  {8, 2},  {15, 2},
                                   {16, 1}, {23, 1}, {24, 0}, {30, 0}};
  // Tabs before the comment are 4 - width / 8: operand 0 gives width 8 and 3 tabs, operand 15
  // gives width 23 and 2 tabs, and operand 24 gives width 32 and none.
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, SourceMode::plain, true);
    oneByteLine(t.run.line);
    t.run.line.operand[0] = std::string(c.operandLength, 'X');
    t.run.line.comment = "note";
    const std::string expected =
        "\tRTN\t" + std::string(c.operandLength, 'X') + std::string(c.tabs, '\t') + "; note\n";
    EXPECT_EQ(writeOne(t), crlf(expected)) << "width " << 8 + c.operandLength;
  }
}

TEST(LineWriter, SpaceLayoutCommentFillIsThirtyMinusWidth) {
  // Spaces before the comment are 30 minus the width and never fewer than zero: operand 10 gives
  // width 18 and 12 spaces, while 22 or more gives none.
  constexpr TabFillCase cases[] = {{0, 22}, {10, 12}, {21, 1}, {22, 0}, {23, 0}, {40, 0}};
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, SourceMode::plain, false);
    oneByteLine(t.run.line);
    // Two operands count together, and their texts are written without separator.
    t.run.line.operand[0] = std::string(c.operandLength / 2, 'X');
    t.run.line.operand[1] = std::string(c.operandLength - c.operandLength / 2, 'Y');
    t.run.line.comment = "note";
    // Ten spaces lead the mnemonic, whose field is padded to eight characters.
    const std::string expected = sp(10) + "RTN     " + t.run.line.operand[0] +
                                 t.run.line.operand[1] + sp(c.tabs) + "; note\n";
    EXPECT_EQ(writeOne(t), crlf(expected)) << "width " << 8 + c.operandLength;
  }
}

TEST(LineWriter, OperandsStopAtTheFirstEmptyOne) {
  OutputRun t;
  setLayout(t.run, SourceMode::plain, true);
  oneByteLine(t.run.line);
  t.run.line.operand[0] = "$12";
  t.run.line.operand[2] = ",$34";
  // operand[1] is empty, so operand[2] is never written.
  EXPECT_EQ(writeOne(t), crlf("\tRTN\t$12\n"));
}

/// Characters that tell the fields and their positions apart: a copy that skips, repeats or
/// misplaces any part of a text shows.
std::string patterned(std::size_t length, char first) {
  // Characters cycle through 23 values starting at first, so a skipped or repeated character
  // changes the text at that position.
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>(first + i % 23));
  return text;
}

TEST(LineWriter, TextsOfEveryLengthAreCopiedWhole) {
  // Lengths 0 to 40 cross the 8-character tab stops and the width limit of 31.
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string label = patterned(n + 1, 'A');
    const std::string labelComment = patterned(n, 'a');
    const std::string mnemonic = patterned(n + 1, 'B');
    const std::string first = patterned(n, 'C');
    const std::string second = patterned((n * 7) % 41, 'c');
    const std::string comment = patterned(n, 'D');
    LineRecord line;
    line.address = 0x4000;
    line.label = label;
    line.labelComment = labelComment;
    line.mnemonic = mnemonic;
    line.operand[0] = first;
    // With n 0 the first operand is empty, so the second is emptied too, because operands stop at
    // the first empty one.
    line.operand[1] = n == 0 ? std::string() : second;
    line.comment = comment;

    // A tab follows the colon only while the label and colon are under 8 characters; a label
    // comment then goes four tabs further.
    std::string expected = label + ":" + (label.size() + 1 < 8 ? "\t" : "");
    if (!labelComment.empty()) expected += "\t\t\t\t; " + labelComment;
    expected +=
        "\n\t" + mnemonic + (mnemonic.size() < 8 ? "\t" : "") + line.operand[0] + line.operand[1];
    const std::size_t width = 8 + line.operand[0].size() + line.operand[1].size();
    if (!comment.empty())
      expected += std::string(width <= 31 ? 4 - width / 8 : 0, '\t') + "; " + comment;
    expected += "\n";

    std::string text;
    printLine(line, LineLayout{SourceMode::plain, true, false}, text);
    EXPECT_EQ(text, expected) << "length " << n;
  }
}

TEST(LineWriter, WriteBlockAndPlainStreamGetTheSameLinesAndDefinitions) {
  // Enough lines, some long, to fill several write blocks: each goes into the block where it
  // fits and behind a handed-on block where it does not, or through the writer's own buffer on a
  // stream without a block; both must give the bytes and label offsets printLine gives.
  MemoryPlatform platform;
  auto blockStream = platform.open("out.s", OpenMode::writeBinary);
  ASSERT_TRUE(blockStream);
  TextCapture plainStream;
  CrossReference blockDefinitions;
  CrossReference plainDefinitions;
  constexpr std::uint32_t start = 0x4000;
  constexpr std::uint32_t length = 0x8000;
  std::vector<std::uint8_t> blockStarts(length);
  std::vector<std::uint8_t> plainStarts(length);
  // Both writers use addressed mode with tabs from address 4000, and each has its own byte vector
  // of 0x8000 entries and its own cross reference.
  LineWriter viaBlock(*blockStream, SourceMode::addressed, true, start, blockStarts,
                      &blockDefinitions);
  LineWriter viaPlain(plainStream, SourceMode::addressed, true, start, plainStarts,
                      &plainDefinitions);
  std::string expected;
  CrossReference expectedDefinitions;
  // Lines are added until printLine's text passes three write blocks, so block ends fall inside
  // lines.
  for (std::uint32_t i = 0; expected.size() < 3 * writeBlockSize; ++i) {
    const std::string label = patterned(1 + i % 37, 'A');
    // Comment lengths spread from 0 to 299, so some lines run far longer than others.
    const std::string comment = patterned((i * 13) % 300, 'a');
    LineRecord line;
    line.address = start + i;
    line.length = 1 + i % 4;
    line.code = {static_cast<std::uint8_t>(i), 0x41, 0x22, 0xFF};
    line.mnemonic = "DB";
    line.operand[0] = patterned(i % 29, '0');
    line.comment = comment;
    // Every third line has a label; its definition offset is where printLine's text stood before
    // the line, and both writers must report the same offset.
    if (i % 3 == 0) {
      line.label = label;
      line.labelIndex = i;
      line.labelComment = comment;
      expectedDefinitions.definitions.push_back({expected.size(), i});
    }
    printLine(line, LineLayout{SourceMode::addressed, true, false}, expected);
    viaBlock.write(line);
    viaPlain.write(line);
  }
  // Closing must succeed before the file text is read back.
  ASSERT_TRUE(blockStream->close());
  EXPECT_EQ(platform.fileText("out.s"), expected);
  EXPECT_EQ(plainStream.text, expected);
  for (const CrossReference *got : {&blockDefinitions, &plainDefinitions}) {
    ASSERT_EQ(got->definitions.size(), expectedDefinitions.definitions.size());
    for (std::size_t k = 0; k < got->definitions.size(); ++k) {
      EXPECT_EQ(got->definitions[k].offset, expectedDefinitions.definitions[k].offset) << k;
      EXPECT_EQ(got->definitions[k].label, expectedDefinitions.definitions[k].label) << k;
    }
    // bodyBytes must equal the full length of the written text.
    EXPECT_EQ(got->bodyBytes, expected.size());
  }
}

struct LabelCase {
  SourceMode mode;
  bool tabs;
  bool withComment;
  std::string expected;
};

TEST(LineWriter, LabelAndMainLineInEveryModeAndLayout) {
  // These are the main lines of the RTN byte shared by the label cases; addressed mode moves the
  // address, bytes and character into a comment after the instruction.
  const std::string listingTabMain = "4000: 37\t\"7\"\t\t\tRTN\t\n";
  const std::string listingSpaceMain =
      "4000: 37" + sp(6) + sp(2) + "\"7\"" + sp(6) + sp(7) + sp(10) + "RTN     \n";
  const std::string addressedTabMain = "\tRTN\t\t\t\t;4000: 37\t\"7\"\t\t\n";
  const std::string addressedSpaceMain =
      sp(10) + "RTN     " + sp(22) + ";4000: 37" + sp(6) + sp(2) + "\"7\"" + sp(6) + sp(7) + "\n";
  // In listing mode the label line repeats the address; in addressed mode it ends with an address
  // comment, and a label comment follows that after ": " instead of "; ".
  const LabelCase cases[] = {
      {SourceMode::listing, true, false, "4000: \t\t\t\tLOOP:\t\n" + listingTabMain},
      {SourceMode::listing, true, true,
       "4000: \t\t\t\tLOOP:\t\t\t\t\t; main loop\n" + listingTabMain},
      {SourceMode::listing, false, false, "4000: " + sp(27) + "LOOP:     \n" + listingSpaceMain},
      {SourceMode::listing, false, true,
       "4000: " + sp(27) + "LOOP:     " + sp(30) + "; main loop\n" + listingSpaceMain},
      {SourceMode::plain, true, false, "LOOP:\t\n\tRTN\t\n"},
      {SourceMode::plain, true, true, "LOOP:\t\t\t\t\t; main loop\n\tRTN\t\n"},
      {SourceMode::plain, false, false, "LOOP:     \n" + sp(10) + "RTN     \n"},
      {SourceMode::plain, false, true,
       "LOOP:     " + sp(30) + "; main loop\n" + sp(10) + "RTN     \n"},
      {SourceMode::addressed, true, false, "LOOP:\t\t\t\t\t;4000: \n" + addressedTabMain},
      {SourceMode::addressed, true, true,
       "LOOP:\t\t\t\t\t;4000: \t\t\t: main loop\n" + addressedTabMain},
      {SourceMode::addressed, false, false,
       "LOOP:     " + sp(30) + ";4000: \n" + addressedSpaceMain},
      {SourceMode::addressed, false, true,
       "LOOP:     " + sp(30) + ";4000: " + sp(19) + ": main loop\n" + addressedSpaceMain},
  };
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, c.mode, c.tabs);
    LineRecord record;
    record.label = "LOOP";
    if (c.withComment) record.comment = "main loop";
    ASSERT_EQ(addSymbolLabel(t.run.labels, record.label, record.comment, 0x4000), 0);
    oneByteLine(t.run.line);
    t.run.line.label = "LOOP";
    t.run.line.labelComment = c.withComment ? "main loop" : "";
    EXPECT_EQ(writeOne(t), crlf(c.expected)) << "mode " << static_cast<int>(c.mode) << " tabs "
                                             << c.tabs << " comment " << c.withComment;
  }
}

TEST(LineWriter, TabLayoutLabelOfEightCharactersGetsNoTab) {
  OutputRun t;
  setLayout(t.run, SourceMode::plain, true);
  oneByteLine(t.run.line);
  // LBL4000 plus its colon is exactly 8 characters, so no tab follows.
  t.run.line.label = "LBL4000";
  EXPECT_EQ(writeOne(t), crlf("LBL4000:\n\tRTN\t\n"));
}

TEST(LineWriter, SpaceLayoutLongLabelKeepsTheCommentColumn) {
  // Label texts longer than their 10-character field take the overrun from the fill.
  for (const std::string name : {"SHORT", "ABCDEFGHI", "VERYLONGLABEL", "ABCDEFGHIJKLMNOPQ"}) {
    OutputRun t;
    setLayout(t.run, SourceMode::plain, false);
    LineRecord record;
    record.label = name;
    record.comment = "c";
    ASSERT_EQ(addSymbolLabel(t.run.labels, record.label, record.comment, 0x4000), 0);
    oneByteLine(t.run.line);
    t.run.line.label = name;
    t.run.line.labelComment = "c";
    const std::string text = writeOne(t);
    // Column 40 is the 10-character label field plus 30 of fill for any label: "SHORT:" pads 4
    // spaces, and "ABCDEFGHIJKLMNOPQ:" overruns by 8 and loses 8 of fill.
    EXPECT_EQ(text.find("; c\r\n"), 40u) << name;
    EXPECT_EQ(text.substr(0, name.size() + 1), name + ":");
  }
}

TEST(LineWriter, LabelLongerThanTheWholeFillKeepsOneSpace) {
  OutputRun t;
  setLayout(t.run, SourceMode::addressed, false);
  oneByteLine(t.run.line);
  // Not a name the symbol file can define, but the writer must still keep a separator.
  const std::string name(45, 'L');
  t.run.line.label = name;
  const std::string text = writeOne(t);
  // The label and colon take 46 characters, more than the 40 of field and fill, so a single space
  // comes before the address comment.
  EXPECT_EQ(text.substr(0, 48), name + ": ;");
}

// With length 0 the listing has no hex or character columns, while addressed mode still prints an
// empty quoted character column.
TEST(LineWriter, ZeroLengthLineHasNoByteColumns) {
  struct Case {
    SourceMode mode;
    bool tabs;
    std::string expected;
  };
  const Case cases[] = {
      {SourceMode::listing, true, "1A00: \t\t\t\t\tEND\t\n"},
      {SourceMode::listing, false, "1A00: " + sp(14) + sp(10) + "END     \n"},
      {SourceMode::addressed, true, "\tEND\t\t\t\t;1A00: \t\"\"\t\t\n"},
      {SourceMode::addressed, false,
       sp(10) + "END     " + sp(22) + ";1A00: " + sp(8) + sp(2) + "\"\"" + sp(7) + sp(7) + "\n"},
  };
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, c.mode, c.tabs);
    t.run.line.address = 0x1A00;
    t.run.line.mnemonic = "END";
    EXPECT_EQ(writeOne(t), crlf(c.expected));
  }
}

TEST(LineWriter, IncbinIsJoinedToItsOperandInEveryMode) {
  struct Case {
    SourceMode mode;
    bool tabs;
    std::string expected;
  };
  // Width count 8 + 13 = 21: two tabs, or nine spaces, before the address comment.
  const Case cases[] = {
      {SourceMode::listing, true, "1A00: \t\t\t\t\tINCBIN(Img1A00.bmp)\n"},
      {SourceMode::listing, false, "1A00: " + sp(24) + "INCBIN(Img1A00.bmp)\n"},
      {SourceMode::plain, true, "\tINCBIN(Img1A00.bmp)\n"},
      {SourceMode::plain, false, sp(10) + "INCBIN(Img1A00.bmp)\n"},
      {SourceMode::addressed, true, "\tINCBIN(Img1A00.bmp)\t\t;1A00: \t\"\"\t\t\n"},
      {SourceMode::addressed, false,
       sp(10) + "INCBIN(Img1A00.bmp)" + sp(9) + ";1A00: " + sp(10) + "\"\"" + sp(14) + "\n"},
  };
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, c.mode, c.tabs);
    t.run.line.address = 0x1A00;
    // An image line writes INCBIN and its operand with no separator in every mode.
    t.run.line.kind = LineKind::image;
    t.run.line.mnemonic = "INCBIN";
    t.run.line.operand[0] = "(Img1A00.bmp)";
    EXPECT_EQ(writeOne(t), crlf(c.expected));
  }
}

TEST(LineWriter, CharacterColumnShowsOnlyPrintableCodes) {
  struct Case {
    std::uint8_t byte;
    char shown;
  };
  // Of the codes tried, those from 20 to 7F and from A0 to DF show as themselves and the rest show
  // as a space.
  constexpr Case cases[] = {{0x41, 'A'},
                            {0xB1, static_cast<char>(0xB1)},
                            {0x20, ' '},
                            {0x7F, 0x7F},
                            {0xA0, static_cast<char>(0xA0)},
                            {0xDF, static_cast<char>(0xDF)},
                            {0x0D, ' '},
                            {0x12, ' '},
                            {0x85, ' '},
                            {0x9F, ' '},
                            {0xE0, ' '},
                            {0xFF, ' '}};
  for (const auto &c : cases) {
    OutputRun t;
    oneByteLine(t.run.line);
    t.run.line.code[0] = c.byte;
    const std::string text = writeOne(t);
    const std::size_t quote = text.find('"');
    ASSERT_NE(quote, std::string::npos);
    // The first quote opens the character column, so the next character is the byte's and the one
    // after it closes the column.
    EXPECT_EQ(text[quote + 1], c.shown) << std::hex << int{c.byte};
    EXPECT_EQ(text[quote + 2], '"');
  }
}

TEST(LineWriter, SpaceLayoutListingColumnsOfAFourByteLine) {
  OutputRun t;
  setLayout(t.run, SourceMode::listing, false);
  t.run.line.address = 0x0010;
  t.run.line.length = 4;
  t.run.line.code = {0x78, 0x41, 0x0D, 0xB1};
  t.run.line.mnemonic = "CALL";
  t.run.line.operand[0] = "$410D";
  t.run.line.comment = "call";
  // Four hex bytes fill their 8-column field with 2 spaces after, 0D shows as a space, and operand
  // $410D makes the width 13, so 17 spaces come before the comment.
  EXPECT_EQ(writeOne(t), crlf("0010: 78410DB1  \"xA \xB1\"   " + sp(7) + sp(10) + "CALL    $410D" +
                              sp(17) + "; call\n"));
}

struct StringCase {
  std::string operand;
  std::uint32_t length;
  std::string expected;
};

TEST(LineWriter, AddressedStringLinesContinueInTheCommentColumn) {
  // Operand characters beyond the line's length bytes continue on comment-only lines at the next
  // address: "ABCDE" on 4 bytes leaves E at 2004.
  const StringCase cases[] = {
      {"\"ABCD\"", 4, "\tDB\t\"ABCD\"\t\t\t;2000: 41424344\t\"ABCD\"\t\t\n"},
      {"\"ABCDE\"", 4,
       "\tDB\t\"ABCDE\"\t\t\t;2000: 41424344\t\"ABCD\"\t\t\n\t\t\t\t\t;2004: 45      \t\"E\"\t\n"},
      {"\"ABCDEF\"", 4,
       "\tDB\t\"ABCDEF\"\t\t;2000: 41424344\t\"ABCD\"\t\t\n\t\t\t\t\t;2004: 4546    \t\"EF\"\t\n"},
  };
  for (const auto &c : cases) {
    OutputRun t;
    setLayout(t.run, SourceMode::addressed, true);
    t.run.line.address = 0x2000;
    t.run.line.length = c.length;
    t.run.line.code = {'A', 'B', 'C', 'D'};
    t.run.line.kind = LineKind::text;
    t.run.line.mnemonic = "DB";
    t.run.line.operand[0] = c.operand;
    EXPECT_EQ(writeOne(t), crlf(c.expected)) << c.operand;
  }
}

TEST(LineWriter, SpaceLayoutStringContinuationStillUsesTabs) {
  OutputRun t;
  setLayout(t.run, SourceMode::addressed, false);
  t.run.line.address = 0x2000;
  t.run.line.length = 4;
  t.run.line.code = {'A', 'B', 'C', 'D'};
  t.run.line.kind = LineKind::text;
  t.run.line.mnemonic = "DB";
  t.run.line.operand[0] = "\"ABCDEF\"";
  // The continuation line uses tabs even in the space layout.
  EXPECT_EQ(writeOne(t), crlf(sp(10) + "DB      \"ABCDEF\"" + sp(14) + ";2000: 41424344  \"ABCD\"" +
                              sp(3) + sp(7) + "\n\t\t\t\t\t;2004: 4546    \t\"EF\"\t\n"));
}

TEST(LineWriter, OnlyStringOperandsOfDbContinue) {
  OutputRun t;
  setLayout(t.run, SourceMode::addressed, true);
  t.run.line.address = 0x2000;
  t.run.line.length = 2;
  t.run.line.code = {0x12, 0x34};
  t.run.line.mnemonic = "DW";
  t.run.line.operand[0] = "\"ABCDEF\"";
  // Only DB continues a string, so this DW stays on one line; its character column shows 0x12 as a
  // space and 0x34 as '4'.
  EXPECT_EQ(writeOne(t), crlf("\tDW\t\"ABCDEF\"\t\t;2000: 1234\t\" 4\"\t\t\n"));
}

TEST(LineWriter, AddressedCommentFollowsTheAddressComment) {
  OutputRun t;
  setLayout(t.run, SourceMode::addressed, true);
  oneByteLine(t.run.line);
  t.run.line.comment = "return";
  // The line's own comment follows the address comment after ": ".
  EXPECT_EQ(writeOne(t), crlf("\tRTN\t\t\t\t;4000: 37\t\"7\"\t\t: return\n"));
}

TEST(LineWriter, CycleTextColumnFromOpcodeTable) {
  // The test is skipped while the opcode table's cycle texts are empty.
  if (cycleText(4).empty()) GTEST_SKIP() << "cycle texts of the opcode table not filled in yet";
  OutputRun t;
  setLayout(t.run, SourceMode::listing, false);
  oneByteLine(t.run.line);
  // cycleIndex picks the cycle text from the opcode table, and the listing shows it in a column
  // before the mnemonic field.
  t.run.line.cycleIndex = 4; // "4"
  EXPECT_EQ(writeOne(t),
            crlf("4000: 37" + sp(8) + "\"7\"" + sp(6) + "4" + sp(6) + sp(10) + "RTN     \n"));

  OutputRun tabs;
  oneByteLine(tabs.run.line);
  tabs.run.line.cycleIndex = 27; // "11+4xI"
  EXPECT_EQ(writeOne(tabs), crlf("4000: 37\t\"7\"\t11+4xI\t\tRTN\t\n"));
}

} // namespace
