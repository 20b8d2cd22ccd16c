#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "symbols/messages.h"

/// Status and value of one number or character term.
struct TermResult {
  Message status = Message::ok; ///< ok, operandTooLong, illegalOperand or operandRangeOver
  std::uint32_t value = 0;
};

/// Reads a character constant, "&B" binary, "$"/"&" hexadecimal or decimal number (0..65535).
TermResult parseTerm(std::string_view text);
/// The value of a decimal number or a "$"/"&" hex number of digits 0-9, A-F and a-f alone, up
/// to 65535 ("&B" starts a binary number, which is not taken); nothing for any other text.
/// parseTerm gives every such text the same value.
std::optional<std::uint32_t> plainNumber(std::string_view text);
/// ok when text may name a label, else operandTooLong (length) or labelTypeMismatch
/// (characters).
Message checkLabelName(std::string_view text);
/// Whether a label name may hold the character: letters, digits, "@" and "_".
constexpr bool isLabelCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' ||
         c == '_';
}
/// checkLabelName for a text already known to hold only label characters: only its length and
/// first character are left to check.
Message checkLabelNameOfLabelCharacters(std::string_view text);
