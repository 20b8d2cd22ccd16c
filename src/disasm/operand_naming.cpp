/*
 * Builds an OperandReference from the address, its use and the field number. The output pass has
 * the symbolizer name the operand, while analysis passes record the reference and request labels
 * for it. A table entry overrides the kind.
 */
#include "disasm/operand_naming.h"

#include "disasm/disasm_context.h"

namespace {

ReferenceUse useOf(ReferenceKind kind, bool tableEntry) {
  if (tableEntry) return ReferenceUse::table;
  switch (kind) {
  case ReferenceKind::Jump:
    return ReferenceUse::jump;
  case ReferenceKind::Call:
    return ReferenceUse::call;
  case ReferenceKind::Data:
    return ReferenceUse::data;
  }
  // Any kind outside the three cases falls back to a jump use.
  return ReferenceUse::jump;
}

} // namespace

std::optional<std::string> areaRelativeName(DisasmContext &run, std::uint32_t address) {
  return run.symbolizer.areaRelativeName(run.line, address);
}

void nameAddressOperand(DisasmContext &run, int field, ReferenceKind kind, std::uint32_t address,
                        bool tableEntry) {
  const OperandReference ref{address, useOf(kind, tableEntry), static_cast<std::uint8_t>(field)};
  if (run.pass.outputPass) {
    run.symbolizer.nameOperand(run.line, ref);
    return;
  }
  run.symbolizer.noteReference(ref);
  requestLabelsFor(run, ref);
}
