#include "disasm/register_tracker.h"

#include "cpu/opcode_table.h"

namespace {

// The effect that keeps A and B known. A table entry or a byte without a row has no effect of its
// own; its first byte counts as the opcode it equals, so an entry that starts with the byte of
// LIA, LIB, CLRA, ADIA, SBIA or CAL keeps them as well.
bool keepsAB(RegisterEffect effect) {
  switch (effect) {
  case RegisterEffect::loadsA:
  case RegisterEffect::loadsB:
  case RegisterEffect::addsToA:
  case RegisterEffect::subtractsFromA:
  case RegisterEffect::clearsA:
  case RegisterEffect::passesBA:
    return true;
  case RegisterEffect::forgetsAB:
  case RegisterEffect::loadsDP:
  case RegisterEffect::loadsDPLow:
    return false;
  }
  return false;
}

} // namespace

InstructionReferences RegisterTracker::track(const Instruction &ins) {
  InstructionReferences refs;
  const OpcodeEntry *effectRow = ins.row != nullptr ? ins.row : findOpcode(ins.opcode);
  if (effectRow == nullptr || !keepsAB(effectRow->effect)) aKnown_ = bKnown_ = false;

  const std::uint32_t value = ins.operands[0];
  if (ins.row == nullptr) {
    // A CASE2 table entry names its target; a byte without a row names nothing.
    if (ins.kind == OperandKind::caseEntry)
      refs.add(ins.operands[ins.operandCount - 1], ReferenceUse::table,
               static_cast<std::uint8_t>(ins.operandCount - 1));
    return refs;
  }
  const OpcodeEntry &row = *ins.row;
  const auto byte = static_cast<std::uint8_t>(value);
  switch (row.effect) {
  case RegisterEffect::loadsA:
    a_ = byte;
    aKnown_ = true;
    break;
  case RegisterEffect::loadsB:
    b_ = byte;
    bKnown_ = true;
    break;
  case RegisterEffect::addsToA:
    a_ = static_cast<std::uint8_t>(a_ + byte);
    aKnown_ = true;
    break;
  case RegisterEffect::subtractsFromA:
    a_ = static_cast<std::uint8_t>(a_ - byte);
    aKnown_ = true;
    break;
  case RegisterEffect::clearsA:
    a_ = 0;
    aKnown_ = true;
    break;
  case RegisterEffect::loadsDP:
    dp_ = value;
    dpKnown_ = true;
    break;
  case RegisterEffect::loadsDPLow:
    dp_ = (dp_ & 0xFF00u) | byte;
    // The operand still shows the byte; the reference gives the pointer its data label.
    if (dpKnown_) refs.add(dp_, ReferenceUse::data, 0);
    break;
  case RegisterEffect::passesBA:
    // B and A loaded just before the call usually hold a data address passed to it.
    if (aKnown_ && bKnown_) refs.add(b_ * 256u + a_, ReferenceUse::data, 0);
    break;
  case RegisterEffect::forgetsAB:
    break;
  }

  const auto last = static_cast<std::uint8_t>(ins.operandCount - 1);
  switch (row.role) {
  case OperandRole::none:
  case OperandRole::immediate:
    break;
  case OperandRole::registerNumber:
    refs.add(value, ReferenceUse::reg, 0);
    break;
  case OperandRole::address:
    switch (row.flow) {
    case FlowClass::call:
      refs.add(ins.operands[last], ReferenceUse::call, last);
      break;
    case FlowClass::none:
      refs.add(ins.operands[last], ReferenceUse::data, last);
      break;
    case FlowClass::jump:
    case FlowClass::branch:
    case FlowClass::ret:
    case FlowClass::table:
      refs.add(ins.operands[last], ReferenceUse::jump, last);
      break;
    }
    break;
  }
  return refs;
}
