#include <gtest/gtest.h>

#include <array>
#include <string>

#include "message_support.h"
#include "symbols/line_splitter.h"

namespace {

// The split fields as owned strings, as a reader keeps them.
struct SplitLine {
  std::string label;
  std::array<std::string, SymbolLineFields::fieldCount> operand;
  std::string comment;
};

Message splitSymbolLine(std::string_view line, SplitLine &record) {
  SymbolLineFields fields;
  const Message status = splitSymbolLine(line, fields);
  record.label.assign(fields.label());
  for (std::size_t i = 0; i < SymbolLineFields::fieldCount; ++i)
    record.operand[i].assign(fields.field(i));
  record.comment.assign(fields.comment);
  return status;
}

struct SplitCase {
  std::string_view line;
  std::string_view label;
  std::string_view field0;
  std::string_view field1;
  std::string_view field2;
  std::string_view field3;
  std::string_view comment;
};

TEST(LineSplitter, FieldsOfBothLineForms) {
  const SplitCase cases[] = {
      {"VAL: EQU $10", "VAL", "EQU", "$10", "", "", ""},
      {"VAL:EQU $10", "VAL", "EQU", "$10", "", "", ""},
      {"  VAL:  EQU   $10", "VAL", "EQU", "$10", "", "", ""},
      {"VAL EQU $10", "", "VAL", "EQU$10", "", "", ""},
      {"VAL\tEQU\t5", "", "VAL", "EQU5", "", "", ""},
      {"VAL EQU 5 ; five", "", "VAL", "EQU5", "", "", " five"},
      {"X: SA 1 + 2 , 10,2", "X", "SA", "1+2", "10", "2", ""},
      {"X: SA 1,10,2,99 ; gone", "X", "SA", "1", "10", "2", ""},
      {"SA A,,B", "", "SA", "A", "B", "", ""},
      {"SA ,A", "", "SA", "A", "", "", ""},
      {"A,B", "", "A", "B", "", "", ""},
      {"INCLUDE(macro.h)", "", "INCLUDE", "(macro.h)", "", "", ""},
      {"INCLUDE (macro.h)", "", "INCLUDE", "(macro.h)", "", "", ""},
      {"(X)", "", "(X)", "", "", "", ""},
      {"IF (1", "", "IF", "(1", "", "", ""},
      {"; only a comment", "", "", "", "", "", " only a comment"},
      {"#hash comment", "", "", "", "", "", "hash comment"},
      {"IF 1#c;d", "", "IF", "1", "", "", "c;d"},
      {"    \t  ", "", "", "", "", "", ""},
      {":EQU 5", "", "EQU", "5", "", "", ""},
      {"FOO:", "FOO", "", "", "", "", ""},
      {"A EQU 1\nB EQU 2", "", "A", "EQU1", "", "", ""},
  };
  for (const auto &c : cases) {
    SplitLine record;
    ASSERT_EQ(splitSymbolLine(c.line, record), 0) << c.line;
    EXPECT_EQ(record.label, c.label) << c.line;
    EXPECT_EQ(record.operand[0], c.field0) << c.line;
    EXPECT_EQ(record.operand[1], c.field1) << c.line;
    EXPECT_EQ(record.operand[2], c.field2) << c.line;
    EXPECT_EQ(record.operand[3], c.field3) << c.line;
    EXPECT_EQ(record.comment, c.comment) << c.line;
  }
}

TEST(LineSplitter, FieldLimits) {
  SplitLine record;
  const std::string name16(16, 'L');
  const std::string name17(17, 'L');
  const std::string field31(31, 'F');
  const std::string field32(32, 'F');

  EXPECT_EQ(splitSymbolLine(name16 + ": EQU 1", record), 0);
  EXPECT_EQ(record.label, name16);
  EXPECT_EQ(splitSymbolLine(name17 + ": EQU 1", record), 4);

  EXPECT_EQ(splitSymbolLine(field31 + " " + field31 + "," + field31, record), 0);
  EXPECT_EQ(record.operand[0], field31);
  EXPECT_EQ(record.operand[2], field31);
  EXPECT_EQ(splitSymbolLine(field32, record), 3);
  EXPECT_EQ(splitSymbolLine("SA " + field32, record), 3);
  EXPECT_EQ(splitSymbolLine("SA 1,2," + field32, record), 3);
  // Blanks vanish in operands, so they do not help a long operand.
  EXPECT_EQ(splitSymbolLine("SA " + std::string(16, 'X') + " " + std::string(16, 'X'), record), 3);

  const std::string comment(100, 'c');
  EXPECT_EQ(splitSymbolLine("A EQU 1;" + comment, record), 0);
  EXPECT_EQ(record.comment, comment.substr(0, 80));
}

TEST(LineSplitter, StatusCodes) {
  const struct {
    std::string_view line;
    int status;
  } cases[] = {
      {"FOO:BAR:", 8}, {"FOO: BAR:", 8}, {"FOO BAR:", 6}, {"SA 1,X:", 6},
      {"X: SA 1)", 7}, {")", 7},         {"SA (1))", 7},  {"SA (1", 0},
  };
  for (const auto &c : cases) {
    SplitLine record;
    EXPECT_EQ(splitSymbolLine(c.line, record), c.status) << c.line;
  }
}

TEST(LineSplitter, ClearsTheRecordFirstAndStopsAtNul) {
  SplitLine record;
  ASSERT_EQ(splitSymbolLine("OLD: SA 1,2,3 ;old", record), 0);
  ASSERT_EQ(splitSymbolLine(std::string_view("IF 1\0;x", 7), record), 0);
  EXPECT_EQ(record.label, "");
  EXPECT_EQ(record.operand[0], "IF");
  EXPECT_EQ(record.operand[1], "1");
  EXPECT_EQ(record.operand[2], "");
  EXPECT_EQ(record.comment, "");
}

} // namespace
