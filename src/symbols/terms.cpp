#include "symbols/terms.h"

#include "image/text_readers.h"
#include "symbols/messages.h"

namespace {

bool isDecimal(char c) {
  return c >= '0' && c <= '9';
}

bool isLabelChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDecimal(c) || c == '@' || c == '_';
}

// Numbers accumulate in 64 bits but stop growing once past 65535, so no digit count overflows.
constexpr std::uint64_t tooLarge = 0x10000;

TermResult rangeChecked(std::uint64_t value) {
  if (value >= tooLarge) return {kOperandRangeOver, 0};
  return {kOk, static_cast<std::uint32_t>(value)};
}

} // namespace

TermResult parseTerm(std::string_view text) {
  if (text.empty() || text.size() > 32) return {kOperandTooLong, 0};

  if (text.front() == '"' && text.back() == '"' && text.size() >= 2) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (text.size() == 3) return {kOk, byte(1)};
    if (text.size() == 4) return {kOk, byte(1) * 256u + byte(2)};
    return {kIllegalOperand, 0};
  }
  if (text.size() == 1 && text.front() == '"') return {kIllegalOperand, 0};

  std::uint64_t value = 0;
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'B' || text[1] == 'b')) {
    for (char c : text.substr(2)) {
      if (c != '0' && c != '1') return {kIllegalOperand, 0};
      value = value * 2 + static_cast<std::uint64_t>(c - '0');
      if (value > tooLarge) value = tooLarge;
    }
    return rangeChecked(value);
  }
  if (text[0] == '$' || text[0] == '&') {
    if (text.size() == 1) return {kIllegalOperand, 0};
    for (char c : text.substr(1)) {
      const int digit = hexDigitValue(c);
      if (digit < 0) return {kIllegalOperand, 0};
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > tooLarge) value = tooLarge;
    }
    return rangeChecked(value);
  }
  for (char c : text) {
    if (!isDecimal(c)) return {kIllegalOperand, 0};
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > tooLarge) value = tooLarge;
  }
  return rangeChecked(value);
}

int checkLabelName(std::string_view text) {
  if (text.empty() || text.size() > 16) return kOperandTooLong;
  if (isDecimal(text.front())) return kLabelTypeMismatch;
  for (char c : text) {
    if (!isLabelChar(c)) return kLabelTypeMismatch;
  }
  return kOk;
}
