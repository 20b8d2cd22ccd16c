#pragma once

#include <string_view>

struct LineRecord;

/// Splits one symbol-file line into label, fields 0 to 3 (operand[0..3]) and comment.
/// 0, or 3, 4, 6, 7 or 8.
int splitSymbolLine(std::string_view line, LineRecord &record);
