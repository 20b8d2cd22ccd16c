// evaluateExpression alone, with a few names defined (and everything else undefined).
#include <map>
#include <string>

#include "fuzz_support.h"
#include "symbols/expression.h"

namespace {

class FixedNames final : public NameValues {
public:
  std::optional<std::uint32_t> valueOf(std::string_view name) const override {
    const auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

private:
  std::map<std::string, std::uint32_t> values_ = {
      {"A", 16}, {"ZERO", 0}, {"BUF", 0x1234}, {"a", 0xFFFF}, {"LONG_LABEL_NAME1", 0x8000}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const FixedNames names;
  const ExpressionResult first = evaluateExpression(names, text);
  FUZZ_CHECK(first.status == Message::ok || first.status == Message::illegalOperand ||
             first.status == Message::illegalParenthesis ||
             first.status == Message::labelTypeMismatch ||
             first.status == Message::couldNotCalculate);
  // The evaluator keeps no state between calls: the same text gives the same answer.
  const ExpressionResult second = evaluateExpression(names, text);
  FUZZ_CHECK(first.status == second.status);
  if (first.status == Message::ok) {
    FUZZ_CHECK(first.value == second.value);
    FUZZ_CHECK(first.undefined == second.undefined);
  }
  // The direct reading of sums of terms gives what the descent through every level gives.
  const ExpressionResult descent = evaluateExpressionByDescent(names, text);
  FUZZ_CHECK(first.status == descent.status && first.value == descent.value &&
             first.undefined == descent.undefined);
  return 0;
}
