#include <gtest/gtest.h>

#include <string>

#include "message_support.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace {

TEST(Terms, ParseTerm) {
  const struct {
    std::string text;
    int status;
    std::uint32_t value;
  } cases[] = {
      {"0", 0, 0},
      {"007", 0, 7},
      {"65535", 0, 65535},
      {"$FFFF", 0, 65535},
      {"$ffff", 0, 65535},
      {"&1F", 0, 31},
      {"&B", 0, 0},
      {"&b0101", 0, 5},
      {"&B" + std::string(16, '1'), 0, 65535},
      {"&B" + std::string(30, '0'), 0, 0},
      {"\"A\"", 0, 65},
      {"\"AB\"", 0, 16706},
      {"\"\xe9\"", 0, 0xE9},
      {"\"\xff\xfe\"", 0, 0xFFFE},
      {"\"\"\"", 0, '"'},
      {"$10000", 13, 0},
      {"65536", 13, 0},
      {"&B10000000000000000", 13, 0},
      {"4294967296", 13, 0},
      {"99999999999", 13, 0},
      {std::string(32, '9'), 13, 0},
      {"$00000000000000000000000000000FF", 0, 255},
      {"&B102", 6, 0},
      {"&BEEF", 6, 0},
      {"$", 6, 0},
      {"&", 6, 0},
      {"$G", 6, 0},
      {"-1", 6, 0},
      {"12AB", 6, 0},
      {"1E", 6, 0},
      {"\"\"", 6, 0},
      {"\"ABC\"", 6, 0},
      {"\"", 6, 0},
      {"\"A", 6, 0},
      {"ABC", 6, 0},
      {"", 3, 0},
      {std::string(33, '1'), 3, 0},
      {"\"" + std::string(31, 'x') + "\"", 3, 0},
  };
  for (const auto &c : cases) {
    const TermResult r = parseTerm(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
}

TEST(Terms, CheckLabelName) {
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {"A", 0},
      {"_x@", 0},
      {"Loop1", 0},
      {"z9_@Z", 0},
      {std::string(16, 'L'), 0},
      {"1A", 9},
      {"9", 9},
      {"A.B", 9},
      {"A-B", 9},
      {"A B", 9},
      {"$A", 9},
      {"\xc4", 9},
      {std::string(17, 'L'), 3},
      {"1" + std::string(16, 'L'), 3},
      {"", 3},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(checkLabelName(c.text), c.status) << c.text;
  }
}

TEST(Messages, TextOfEachCode) {
  const struct {
    int code;
    std::string_view text;
  } cases[] = {
      {2, "Line Length is Too Long"},
      {3, "Oprand Length is Too Long"},
      {5, "ORG Not Entry"},
      {7, "Illegal ['']or[(]or[)]"},
      {11, "Could Not Defined LABEL"},
      {12, "Operation Type Mismatch"},
      {13, "Operand Range Over"},
      {15, "Could Not Defined LABEL"},
      {16, "SA Address Already Defined"},
      {19, "Illegal [#if] - [#endif]"},
      {20, "Labels of the same value exist"},
      {0, "Normal"},
      {1, "Normal"},
      {21, "Normal"},
      {99, "Normal"},
      {254, "Normal"}, // the symbol file could not be opened, or read to its end
      {255, "Normal"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(messageText(static_cast<Message>(c.code)), c.text) << c.code;
  }
}

} // namespace
