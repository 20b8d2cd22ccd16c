#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "symbols/messages.h"

struct ExpressionResult {
  /// ok, illegalOperand, illegalParenthesis, labelTypeMismatch or couldNotCalculate
  Message status = Message::ok;
  std::uint32_t value = 0;
  bool undefined = false; ///< a label named in the expression is not defined
};

/// The value of a name in an expression, or nothing when no label has that name.
class NameValues {
public:
  virtual std::optional<std::uint32_t> valueOf(std::string_view name) const = 0;
  /// The address of the line being assembled, for "$" alone and for "*" where an operand
  /// starts; nothing where the text has no such address (the symbol file).
  virtual std::optional<std::uint32_t> currentAddress() const { return std::nullopt; }
  /// Whether "-" and "+" may stand before an operand (negation, and nothing), and a name may
  /// start with "." (a local label, looked up by valueOf with its dot).
  virtual bool assemblerSyntax() const { return false; }

protected:
  ~NameValues() = default;
};

/// Evaluates an expression of the symbol file with unsigned 32-bit arithmetic; names take their
/// values from names, and a name without one counts as 0 and sets the undefined mark.
ExpressionResult evaluateExpression(const NameValues &names, std::string_view text);
/// The same through every level of the operator grammar, without the direct reading of sums of
/// products of terms that evaluateExpression takes: the same result, and the same names asked in
/// the same order, for every text (the tests compare both).
ExpressionResult evaluateExpressionByDescent(const NameValues &names, std::string_view text);
