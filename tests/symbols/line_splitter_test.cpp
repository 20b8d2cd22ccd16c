/*
 * Checks splitSymbolLine, which cuts one symbol-file line into an optional label ended by a colon,
 * several operand fields and a comment after ; or #, and returns a Message status. Fixed cases
 * cover both line forms, the length limits, each status and the reset of the record. A random test
 * then compares the status, every field and the label-character flags against plainSplit, a
 * restatement of the rules one character at a time. The fields are read from the SymbolLineFields
 * after each call, so each call must reset all of them.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "message_support.h"
#include "symbols/line_splitter.h"
#include "symbols/terms.h"

namespace {

// The split fields as owned strings, as a reader keeps them.
struct SplitLine {
  std::string label;
  std::array<std::string, SymbolLineFields::fieldCount> operand;
  std::string comment;
};

// Copies the split fields into owned strings so that the record can be compared after the call;
// the status passes through unchanged.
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
  // Only the first blank or tab ends field 0; later blanks are dropped, so "VAL EQU $10" gives
  // field 1 "EQU$10". A comma on an empty field does nothing, so "SA A,,B" and "SA ,A" lose
  // nothing. An opening parenthesis also ends a non-empty field 0. A comma in the last field ends
  // the line, so the comment after 99 is lost, and a newline ends the line too.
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
    // The status is compared with plain numbers, where 0 means ok.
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

  // A label may have 16 characters; 17 give status 4, which plainSplit calls labelTooLong.
  EXPECT_EQ(splitSymbolLine(name16 + ": EQU 1", record), 0);
  EXPECT_EQ(record.label, name16);
  EXPECT_EQ(splitSymbolLine(name17 + ": EQU 1", record), 4);

  // An operand may have 31 characters; at 32 the split stops with status 3, which plainSplit calls
  // operandTooLong.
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
  // The comment keeps only the first 80 characters after the semicolon.
  EXPECT_EQ(record.comment, comment.substr(0, 80));
}

TEST(LineSplitter, StatusCodes) {
  // 8 is a second colon (labelAlreadyDefined), 6 a colon after field 0 has been left
  // (illegalOperand), and 7 a closing parenthesis with none open (illegalParenthesis). An unclosed
  // parenthesis is no error.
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
  // The view holds 7 characters with a NUL in the middle. The NUL ends the line, so ";x" is never
  // read as a comment, and every field from the earlier call must come back empty.
  ASSERT_EQ(splitSymbolLine(std::string_view("IF 1\0;x", 7), record), 0);
  EXPECT_EQ(record.label, "");
  EXPECT_EQ(record.operand[0], "IF");
  EXPECT_EQ(record.operand[1], "1");
  EXPECT_EQ(record.operand[2], "");
  EXPECT_EQ(record.comment, "");
}

// The splitting rules applied one character at a time, the plainest way.
struct PlainSplit {
  Message status = Message::ok;
  std::string label;
  bool labelOfLabelCharacters = true;
  std::array<std::string, SymbolLineFields::fieldCount> field;
  // Each flag starts true and turns false once a character failing isLabelCharacter joins that
  // field. At the colon the label takes field 0's flag.
  std::array<bool, SymbolLineFields::fieldCount> fieldOfLabelCharacters{true, true, true, true};
  std::string comment;
};

PlainSplit plainSplit(std::string_view line) {
  PlainSplit out;
  // current indexes the field being filled, openParentheses counts unmatched '(', and labelTaken
  // turns a second colon into an error.
  std::size_t current = 0;
  int openParentheses = 0;
  bool labelTaken = false;
  // Adds a character to the current field; true once the field is too long.
  const auto add = [&](char c) {
    out.field[current] += c;
    if (!isLabelCharacter(c)) out.fieldOfLabelCharacters[current] = false;
    // The result is true once the size reaches fieldLimit, so a field of exactly fieldLimit
    // characters already fails.
    return out.field[current].size() >= SymbolLineFields::fieldLimit;
  };
  const auto stop = [&](Message status) {
    out.status = status;
    return out;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    switch (c) {
    case '\0':
    case '\n':
      return out;
    case ' ':
    case '\t':
      // Only a blank that follows a non-empty field 0 moves on to field 1; every other blank is
      // dropped.
      if (current == 0 && !out.field[0].empty()) current = 1;
      break;
    case '#':
    case ';': {
      // The comment takes at most 80 characters after the sign and is cut at a NUL; a newline
      // inside it is kept.
      const std::string_view rest = line.substr(i + 1, 80);
      out.comment = rest.substr(0, rest.find('\0'));
      return out;
    }
    case '(':
      ++openParentheses;
      if (current == 0 && !out.field[0].empty()) current = 1;
      if (add(c)) return stop(Message::operandTooLong);
      break;
    case ')': {
      // The ')' is added before the open count is checked, so on illegalParenthesis the field
      // still ends in ')', which the random test compares too. illegalParenthesis also wins over
      // operandTooLong.
      const bool tooLong = add(c);
      if (openParentheses == 0) return stop(Message::illegalParenthesis);
      --openParentheses;
      if (tooLong) return stop(Message::operandTooLong);
      break;
    }
    case ',':
      // On an empty field a comma does nothing; in the last field it ends the line without an
      // error.
      if (out.field[current].empty()) break;
      if (current + 1 == SymbolLineFields::fieldCount) return out;
      ++current;
      break;
    case ':':
      // The checks run in this order: a colon outside field 0, then a second colon, then a label
      // longer than labelLimit. After that, field 0 starts again empty for the operands.
      if (current != 0) return stop(Message::illegalOperand);
      if (labelTaken) return stop(Message::labelAlreadyDefined);
      if (out.field[0].size() > SymbolLineFields::labelLimit) return stop(Message::labelTooLong);
      out.label = out.field[0];
      out.labelOfLabelCharacters = out.fieldOfLabelCharacters[0];
      out.field[0].clear();
      out.fieldOfLabelCharacters[0] = true;
      labelTaken = true;
      break;
    default:
      if (add(c)) return stop(Message::operandTooLong);
    }
  }
  return out;
}

// Lines of names, numbers, the words and every character that acts, in every order and length:
// the splitter must give what the plain rules give, on an error too, including which fields hold
// only label characters.
TEST(LineSplitter, AgreesWithThePlainRules) {
  // Blank and comma appear twice so that they come up more often. The runs of 13, 16, 17, 31 and
  // 40 letters sit below, at and past the label and field limits, alone or joined with neighbours.
  // The high and control bytes test the label-character flags.
  const std::vector<std::string> pieces = {"LABEL",
                                           "L1_@",
                                           "x",
                                           "0",
                                           "1137",
                                           "$D35B",
                                           "&5e22",
                                           "EQU",
                                           "equ",
                                           "SA",
                                           "SAW",
                                           "INCLUDE",
                                           "A+1",
                                           "-",
                                           ".H",
                                           "\"Q\"",
                                           "!",
                                           "\x80",
                                           "\xff",
                                           "\x01",
                                           " ",
                                           " ",
                                           "  ",
                                           "\t",
                                           ":",
                                           ",",
                                           ",",
                                           "(",
                                           ")",
                                           "#",
                                           ";",
                                           std::string(1, '\0'),
                                           "\n",
                                           std::string(13, 'N'),
                                           std::string(16, 'M'),
                                           std::string(17, 'K'),
                                           std::string(31, 'F'),
                                           std::string(40, 'G')};
  // The fixed seed repeats a failing line on every run; each line joins 0 to 13 pieces.
  std::mt19937 random(61860);
  // One SymbolLineFields serves every line, so any field the splitter fails to reset shows up as a
  // mismatch.
  SymbolLineFields fields;
  for (int i = 0; i < 40000; ++i) {
    std::string line;
    const std::size_t count = random() % 14;
    for (std::size_t j = 0; j < count; ++j)
      line += pieces[random() % pieces.size()];
    const Message status = splitSymbolLine(line, fields);
    const PlainSplit plain = plainSplit(line);
    ASSERT_EQ(status, plain.status) << line;
    ASSERT_EQ(fields.label(), plain.label) << line;
    // Flags are compared only for a non-empty label or field, since an empty one has no characters
    // to judge.
    if (!plain.label.empty()) {
      ASSERT_EQ(fields.labelOfLabelCharacters, plain.labelOfLabelCharacters) << line;
    }
    for (std::size_t k = 0; k < SymbolLineFields::fieldCount; ++k) {
      ASSERT_EQ(fields.field(k), plain.field[k]) << line << " field " << k;
      if (!plain.field[k].empty()) {
        ASSERT_EQ(fields.fieldOfLabelCharacters[k], plain.fieldOfLabelCharacters[k])
            << line << " field " << k;
      }
    }
    ASSERT_EQ(fields.comment, plain.comment) << line;
  }
}

} // namespace
