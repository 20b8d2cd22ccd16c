/*
 * Maps an opcode row's operand kind to the number of operands it is written with, and explains an
 * encoder's out-of-range refusal. fieldHigh gives each field's largest value. fieldProblem and
 * fieldAt check the operands in the same order against it, so fieldAt names the operand that
 * fieldProblem reports. Relative jumps are judged by distance, and both functions treat them as
 * operand 0.
 */
#include "asm/operand_fields.h"

#include "platform/format.h"

namespace {

// The digits argument is passed to appendHex with the value after the "$".
std::string hexText(std::uint32_t value, int digits) {
  std::string text = "$";
  appendHex(text, value, digits);
  return text;
}

/// The largest value of the operand's field; relative jumps are checked by distance instead.
std::uint32_t fieldHigh(const OpcodeEntry &row, int operand) {
  switch (row.kind) {
  case OperandKind::immediate16:
    return 0xFFFF;
  case OperandKind::embedded6:
    return 0x3F;
  case OperandKind::call13:
    return 0x1FFF;
  case OperandKind::caseHeader:
    // A case header's first operand fits one byte and its second two bytes.
    return operand == 0 ? 0xFF : 0xFFFF;
  default:
    return 0xFF;
  }
}

} // namespace

int operandCount(const OpcodeEntry &row) {
  switch (row.kind) {
  case OperandKind::implied:
  case OperandKind::caseTableStart:
  case OperandKind::noRow:
    return 0;
  case OperandKind::caseHeader:
  case OperandKind::caseEntry:
    return 2;
  default:
    return 1;
  }
}

std::string fieldProblem(const OpcodeEntry &row, std::uint32_t address, const std::uint32_t *values,
                         int count) {
  const std::string mnemonic(row.mnemonic);
  if (row.kind == OperandKind::relativeForward || row.kind == OperandKind::relativeBackward) {
    // The distance counts from the operand byte, as target - (address + 1).
    const bool forward = row.kind == OperandKind::relativeForward;
    // For example, target $1000 at address $1005 gives $1000 - $1006, read as a signed 32-bit
    // value: -6.
    const std::int64_t distance = static_cast<std::int32_t>(values[0] - (address + 1));
    return "relative target " + hexText(values[0], 4) + " out of reach: distance " +
           std::to_string(distance) + ", " + mnemonic + " reaches " +
           (forward ? "0..255 bytes forward" : "0..255 bytes back") + " from the operand byte";
  }
  for (int i = 0; i < count; ++i) {
    const std::uint32_t high = fieldHigh(row, i);
    if (values[i] <= high) continue;
    // A field limit above $FF prints with four digits, otherwise two.
    const int digits = high > 0xFF ? 4 : 2;
    return "value " + hexText(values[i], digits) + " out of range " + hexText(0, digits) + ".." +
           hexText(high, digits) + " for " + mnemonic;
  }
  // This is reached only when every value fits its field's limit.
  return "operand out of range for " + mnemonic;
}

int fieldAt(const OpcodeEntry &row, const std::uint32_t *values, int count) {
  if (row.kind == OperandKind::relativeForward || row.kind == OperandKind::relativeBackward)
    return 0;
  for (int i = 0; i < count; ++i)
    if (values[i] > fieldHigh(row, i)) return i;
  // This also returns 0 when no value exceeds its field.
  return 0;
}
