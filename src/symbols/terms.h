#pragma once

#include <cstdint>
#include <string_view>

/// Status and value of one number or character term.
struct TermResult {
  int status = 0; ///< 0, 3, 6 or 13
  std::uint32_t value = 0;
};

/// Reads a character constant, "&B" binary, "$"/"&" hexadecimal or decimal number (0..65535).
TermResult parseTerm(std::string_view text);
/// 0 when text may name a label, else 3 (length) or 9 (characters).
int checkLabelName(std::string_view text);
/// Whether a label name may hold the character: letters, digits, "@" and "_".
constexpr bool isLabelCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' ||
         c == '_';
}
/// checkLabelName for a text already known to hold only label characters: only its length and
/// first character are left to check.
int checkLabelNameOfLabelCharacters(std::string_view text);
