#pragma once

#include <cstdint>
#include <string_view>

struct RunState;

struct ExpressionResult {
  int status = 0; ///< 0, 6, 7, 9 or 14
  std::uint32_t value = 0;
  bool undefined = false; ///< a label named in the expression is not defined
};

/// Evaluates an expression of the symbol file with unsigned 32-bit arithmetic.
ExpressionResult evaluateExpression(const RunState &run, std::string_view text);
/// The same evaluation always through the full descent, without the shortcut for sums of terms;
/// gives exactly the results of evaluateExpression.
ExpressionResult evaluateExpressionInFull(const RunState &run, std::string_view text);
