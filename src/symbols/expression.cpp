#include "symbols/expression.h"

#include "app/run_state.h"

ExpressionResult evaluateExpression(const RunState &, std::string_view) {
  return {6, 0, false};
}
