#include "disasm/operand_naming.h"

#include "app/run_state.h"

void nameAddressOperand(RunState &, int, ReferenceKind, std::uint32_t) {}
std::optional<std::string> areaRelativeName(RunState &, std::uint32_t) {
  return std::nullopt;
}
