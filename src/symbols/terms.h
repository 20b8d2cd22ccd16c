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
