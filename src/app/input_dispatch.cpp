#include "app/input_dispatch.h"

#include "app/run_state.h"

std::string upperCopy(std::string_view text) {
  return std::string(text);
}
InputKind inputKindFor(std::string_view) {
  return InputKind::raw;
}
std::string outputNameFor(const RunSettings &settings) {
  return settings.sourceName;
}
void resetRunState(RunState &) {}
DispatchOutcome dispatchInput(RunState &) {
  return DispatchOutcome::failed;
}
