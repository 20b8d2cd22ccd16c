#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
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
      // Characters next to the digit and letter ranges, and those of label names, are no digits.
      {"$1@", 6, 0},
      {"$1_", 6, 0},
      {"&1:", 6, 0},
      {"$1[", 6, 0},
      {"$1`", 6, 0},
      {"$1{", 6, 0},
      {"$1\xff", 6, 0},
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

// A number read one character at a time the plainest way: every digit checked by its ranges,
// the value kept in 64 bits and held at 65536 once past it. parseTerm must agree with it.
TermResult plainTerm(std::string_view text) {
  if (text.empty() || text.size() > 32) return {Message::operandTooLong, 0};
  if (text.front() == '"' && text.back() == '"' && text.size() >= 2) {
    if (text.size() == 3) return {Message::ok, static_cast<std::uint8_t>(text[1])};
    if (text.size() == 4)
      return {Message::ok,
              static_cast<std::uint8_t>(text[1]) * 256u + static_cast<std::uint8_t>(text[2])};
    return {Message::illegalOperand, 0};
  }
  std::uint64_t base = 10;
  std::string_view digits = text;
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'B' || text[1] == 'b')) {
    base = 2;
    digits.remove_prefix(2);
  } else if (text[0] == '$' || text[0] == '&') {
    if (text.size() == 1) return {Message::illegalOperand, 0};
    base = 16;
    digits.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    std::uint64_t digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
    if (digit >= base) return {Message::illegalOperand, 0};
    value = std::min<std::uint64_t>(value * base + digit, 0x10000);
  }
  if (value == 0x10000) return {Message::operandRangeOver, 0};
  return {Message::ok, static_cast<std::uint32_t>(value)};
}

// Texts made of prefixes, digits of every base, letters around the hex ones, the characters next
// to the digit and letter ranges, quotes and stray characters, of every length up to past the 32
// a term may have.
TEST(Terms, ParseTermAgreesWithThePlainReading) {
  std::mt19937 random(61860);
  const std::string_view prefixes[] = {"", "", "$", "&", "&B", "&b", "\"", "0", "00000000"};
  const std::string_view pieces = "0011199aAfFgGzZ\"$&B. \t/:@[`{_~\x7f\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string text(prefixes[random() % std::size(prefixes)]);
    const std::size_t length = random() % 36;
    for (std::size_t j = 0; j < length; ++j)
      text += pieces[random() % pieces.size()];
    if (random() % 8 == 0) text += '"';
    const TermResult fast = parseTerm(text);
    const TermResult plain = plainTerm(text);
    ASSERT_EQ(fast.status, plain.status) << text;
    ASSERT_EQ(fast.value, plain.value) << text;
    // plainNumber takes the decimal and hex numbers that read well, at the same value.
    const bool binaryOrCharacter =
        text.starts_with("&B") || text.starts_with("&b") || text.starts_with('"');
    const std::optional<std::uint32_t> number = plainNumber(text);
    ASSERT_EQ(number.has_value(), plain.status == Message::ok && !binaryOrCharacter) << text;
    if (number) {
      ASSERT_EQ(*number, plain.value) << text;
    }
  }
}

// Every value up to past the limit, in each base, with and without leading zeros: the digits
// of a term are read exactly while they cannot pass 65535 and held at the limit after that, so
// the lengths on both sides of that point must read the same way.
TEST(Terms, NumbersOfEveryValueAndLength) {
  const auto digitsOf = [](std::uint32_t value, std::uint32_t base) {
    std::string digits;
    do {
      digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
      value /= base;
    } while (value != 0);
    return digits;
  };
  const struct {
    std::string_view prefix;
    std::uint32_t base;
  } forms[] = {{"", 10}, {"$", 16}, {"&", 16}, {"&B", 2}};
  for (std::uint32_t value = 0; value < 0x10400;
       value += value < 0x400 || value > 0xFC00 ? 1 : 97) {
    for (const auto &form : forms) {
      for (const std::size_t zeros : {0, 1, 3}) {
        const std::string digits = std::string(zeros, '0') + digitsOf(value, form.base);
        // "&" before a hex "B" reads as the binary prefix.
        if (form.prefix == "&" && digits.front() == 'B') continue;
        const std::string text = std::string(form.prefix) + digits;
        const TermResult term = parseTerm(text);
        if (value > 0xFFFF) {
          ASSERT_EQ(term.status, Message::operandRangeOver) << text;
          continue;
        }
        ASSERT_EQ(term.status, Message::ok) << text;
        ASSERT_EQ(term.value, value) << text;
        if (form.base != 2) {
          ASSERT_EQ(plainNumber(text), std::optional<std::uint32_t>(value)) << text;
        }
      }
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
