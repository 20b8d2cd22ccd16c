#include "symbols/terms.h"

#include <array>

#include "symbols/messages.h"

namespace {

// What each character is to a term: its value as a hex digit (noDigit if none) and whether a
// label name may hold it. Terms and names are checked a character at a time, thousands of
// times for a symbol file, so this is one table lookup.
constexpr std::uint8_t noDigit = 0xFF;

struct CharClass {
  std::uint8_t hexValue = noDigit;
  bool inLabel = false;
};

constexpr std::array<CharClass, 256> charClasses = [] {
  std::array<CharClass, 256> table{};
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(c - '0'), true};
  for (int c = 'A'; c <= 'Z'; ++c) {
    const auto digit = static_cast<std::uint8_t>(c <= 'F' ? c - 'A' + 10 : noDigit);
    table[static_cast<std::size_t>(c)] = {digit, true};
    table[static_cast<std::size_t>(c - 'A' + 'a')] = {digit, true};
  }
  table['@'].inLabel = true;
  table['_'].inLabel = true;
  return table;
}();

const CharClass &classOf(char c) {
  return charClasses[static_cast<unsigned char>(c)];
}

bool isDecimal(char c) {
  return c >= '0' && c <= '9';
}

// Numbers accumulate in 64 bits but stop growing once past 65535, so no digit count overflows.
constexpr std::uint64_t tooLarge = 0x10000;

TermResult rangeChecked(std::uint64_t value) {
  if (value >= tooLarge) return {Message::operandRangeOver, 0};
  return {Message::ok, static_cast<std::uint32_t>(value)};
}

} // namespace

TermResult parseTerm(std::string_view text) {
  if (text.empty() || text.size() > 32) return {Message::operandTooLong, 0};

  if (text.front() == '"' && text.back() == '"' && text.size() >= 2) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (text.size() == 3) return {Message::ok, byte(1)};
    if (text.size() == 4) return {Message::ok, byte(1) * 256u + byte(2)};
    return {Message::illegalOperand, 0};
  }
  if (text.size() == 1 && text.front() == '"') return {Message::illegalOperand, 0};

  std::uint64_t value = 0;
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'B' || text[1] == 'b')) {
    for (char c : text.substr(2)) {
      if (c != '0' && c != '1') return {Message::illegalOperand, 0};
      value = value * 2 + static_cast<std::uint64_t>(c - '0');
      if (value > tooLarge) value = tooLarge;
    }
    return rangeChecked(value);
  }
  if (text[0] == '$' || text[0] == '&') {
    if (text.size() == 1) return {Message::illegalOperand, 0};
    for (char c : text.substr(1)) {
      const std::uint8_t digit = classOf(c).hexValue;
      if (digit == noDigit) return {Message::illegalOperand, 0};
      value = value * 16 + digit;
      if (value > tooLarge) value = tooLarge;
    }
    return rangeChecked(value);
  }
  for (char c : text) {
    if (!isDecimal(c)) return {Message::illegalOperand, 0};
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > tooLarge) value = tooLarge;
  }
  return rangeChecked(value);
}

Message checkLabelNameOfLabelCharacters(std::string_view text) {
  if (text.empty() || text.size() > 16) return Message::operandTooLong;
  if (isDecimal(text.front())) return Message::labelTypeMismatch;
  return Message::ok;
}

Message checkLabelName(std::string_view text) {
  if (text.empty() || text.size() > 16) return Message::operandTooLong;
  if (isDecimal(text.front())) return Message::labelTypeMismatch;
  for (char c : text) {
    if (!classOf(c).inLabel) return Message::labelTypeMismatch;
  }
  return Message::ok;
}
