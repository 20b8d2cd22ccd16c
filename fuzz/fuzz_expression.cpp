// evaluateExpression alone, with a few labels defined (and everything else undefined).
#include "fuzz_support.h"
#include "symbols/expression.h"

namespace {

RunState &labelledRun() {
  static fuzz::FuzzRun f;
  static bool ready = false;
  if (!ready) {
    addNamedLabel(f.run, "A", 16);
    addNamedLabel(f.run, "ZERO", 0);
    addNamedLabel(f.run, "BUF", 0x1234);
    addNamedLabel(f.run, "a", 0xFFFF);
    addNamedLabel(f.run, "LONG_LABEL_NAME1", 0x8000);
    ready = true;
  }
  return f.run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const RunState &run = labelledRun();
  const ExpressionResult first = evaluateExpression(run, text);
  FUZZ_CHECK(first.status == 0 || first.status == 6 || first.status == 7 || first.status == 9 ||
             first.status == 14);
  // The evaluator keeps no state between calls: the same text gives the same answer.
  const ExpressionResult second = evaluateExpression(run, text);
  FUZZ_CHECK(first.status == second.status);
  if (first.status == 0) {
    FUZZ_CHECK(first.value == second.value);
    FUZZ_CHECK(first.undefined == second.undefined);
  }
  return 0;
}
