#include "symbols/terms.h"

#include <algorithm>
#include <array>

#include "image/text_readers.h"
#include "symbols/messages.h"

namespace {

// Letters, digits, "@" and "_": what a label name may hold. Names are checked a character at a
// time, thousands of times for a symbol file, so this is one table lookup.
constexpr std::array<bool, 256> labelCharacters = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = isLabelCharacter(static_cast<char>(c));
  return table;
}();

bool inLabelName(char c) {
  return labelCharacters[static_cast<unsigned char>(c)];
}

bool isDecimal(char c) {
  return c >= '0' && c <= '9';
}

// A number stops growing once past 65535, so no count of digits overflows it.
constexpr std::uint32_t tooLarge = 0x10000;

// The value of a digit in base 2 or 10, base or more for a character that is none.
std::uint32_t decimalDigit(char c) {
  return static_cast<std::uint8_t>(c - '0');
}

// The value of 0-9, A-F or a-f, 16 or more for any other character.
std::uint32_t hexDigit(char c) {
  return static_cast<std::uint32_t>(hexDigitValue(c));
}

// The value of digits in base 2, 10 or 16, each read by digit; illegalOperand at a character
// that is no such digit (even after the value is too large), operandRangeOver past 65535. The
// first exactDigits digits cannot reach the limit, so only later ones are held at it.
template <std::uint32_t base, std::uint32_t (*digit)(char), std::size_t exactDigits>
TermResult digitsValue(std::string_view digits) {
  static_assert(base == 2 ? exactDigits <= 16 : exactDigits <= 4);
  std::uint32_t value = 0;
  const std::size_t exact = std::min(digits.size(), exactDigits);
  for (std::size_t i = 0; i < exact; ++i) {
    const std::uint32_t next = digit(digits[i]);
    if (next >= base) return {Message::illegalOperand, 0};
    value = value * base + next;
  }
  for (const char c : digits.substr(exact)) {
    const std::uint32_t next = digit(c);
    if (next >= base) return {Message::illegalOperand, 0};
    value = std::min(value * base + next, tooLarge);
  }
  if (value == tooLarge) return {Message::operandRangeOver, 0};
  return {Message::ok, value};
}

// One or two characters between double quotes.
TermResult characterConstant(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.size() < 2 || text.back() != '"') return {Message::illegalOperand, 0};
  if (text.size() == 3) return {Message::ok, byte(1)};
  if (text.size() == 4) return {Message::ok, byte(1) * 256u + byte(2)};
  return {Message::illegalOperand, 0};
}

} // namespace

TermResult parseTerm(std::string_view text) {
  if (text.empty() || text.size() > 32) return {Message::operandTooLong, 0};
  const char first = text.front();
  if (isDecimal(first)) return digitsValue<10, decimalDigit, 4>(text);
  if (first == '&' && text.size() >= 2 && (text[1] == 'B' || text[1] == 'b'))
    return digitsValue<2, decimalDigit, 16>(text.substr(2));
  if (first == '$' || first == '&') {
    if (text.size() == 1) return {Message::illegalOperand, 0};
    return digitsValue<16, hexDigit, 4>(text.substr(1));
  }
  if (first == '"') return characterConstant(text);
  return {Message::illegalOperand, 0};
}

std::optional<std::uint32_t> plainNumber(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  const char first = text.front();
  TermResult number{Message::illegalOperand, 0};
  if (isDecimal(first)) {
    number = digitsValue<10, decimalDigit, 4>(text);
  } else if (text.size() >= 2 &&
             (first == '$' || (first == '&' && text[1] != 'B' && text[1] != 'b'))) {
    number = digitsValue<16, hexDigit, 4>(text.substr(1));
  }
  if (number.status != Message::ok) return std::nullopt;
  return number.value;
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
    if (!inLabelName(c)) return Message::labelTypeMismatch;
  }
  return Message::ok;
}
