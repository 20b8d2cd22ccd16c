/*
 * Encodes instructions for a byte-oriented CPU from the rows of its opcode table. A mnemonic is
 * matched to its row in any letter case, and the row's operand kind tells how many operands it
 * takes. encodeInstruction writes the opcode and up to two operand values into at most four bytes,
 * reporting a value out of range or a relative branch out of reach.
 */
#include "asm/instruction_encoding.h"

#include <array>
#include <cstddef>

namespace {

// No mnemonic longer than this can match a row.
constexpr std::size_t mnemonicLimit = 8;

/// The mnemonic in capitals, or empty when it cannot name a row.
std::string_view upperMnemonic(std::string_view text, std::array<char, mnemonicLimit> &buffer) {
  if (text.empty() || text.size() > buffer.size()) return {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    buffer[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return {buffer.data(), text.size()};
}

// A range failure, naming which operand failed and the highest value it allows.
Encoded outOfRange(int operand, std::uint32_t high) {
  Encoded result;
  result.error = FieldError::range;
  result.badOperand = operand;
  result.high = high;
  return result;
}

} // namespace

// Searches the table row by row; the first row whose mnemonic matches in capitals is returned.
const OpcodeEntry *findMnemonic(std::string_view mnemonic) {
  std::array<char, mnemonicLimit> buffer{};
  const std::string_view upper = upperMnemonic(mnemonic, buffer);
  if (upper.empty()) return nullptr;
  for (const OpcodeEntry &row : opcodeTable()) {
    if (row.mnemonic == upper) return &row;
  }
  return nullptr;
}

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

Encoded encodeInstruction(const OpcodeEntry &row, std::uint32_t address,
                          const std::array<std::uint32_t, 2> &values) {
  Encoded result;
  // The opcode is the first byte unless the operand is packed into it (embedded6, call13).
  result.bytes[0] = row.opcode;
  result.length = row.length;
  const std::uint32_t value = values[0];
  switch (row.kind) {
  case OperandKind::immediate8:
    if (value > 0xFF) return outOfRange(0, 0xFF);
    result.bytes[1] = static_cast<std::uint8_t>(value);
    break;
  case OperandKind::immediate16:
    if (value > 0xFFFF) return outOfRange(0, 0xFFFF);
    result.bytes[1] = static_cast<std::uint8_t>(value >> 8);
    result.bytes[2] = static_cast<std::uint8_t>(value);
    break;
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward: {
    // The distance counts from the operand byte; targets are 32-bit, so one below address 0
    // reads as $FFFFFFxx and one above $FFFF as $1xxxx, and the distance wraps to the same byte.
    const std::uint32_t next = address + 1;
    // At address $100 the operand byte is at $101: a forward target $120 gives $1F, a backward
    // target $F0 gives $11.
    const std::uint32_t distance =
        row.kind == OperandKind::relativeForward ? value - next : next - value;
    if (distance > 0xFF) {
      result.error = FieldError::reach;
      result.high = 0xFF;
      result.distance = distance;
      return result;
    }
    result.bytes[1] = static_cast<std::uint8_t>(distance);
    break;
  }
  case OperandKind::embedded6:
    if (value > 0x3F) return outOfRange(0, 0x3F);
    // The value goes into the low six bits: $3F gives $BF.
    result.bytes[0] = static_cast<std::uint8_t>(0x80 | value);
    break;
  case OperandKind::call13:
    if (value > 0x1FFF) return outOfRange(0, 0x1FFF);
    // The top five bits go into the first byte: $1234 gives $F2 $34.
    result.bytes[0] = static_cast<std::uint8_t>(0xE0 | value >> 8);
    result.bytes[1] = static_cast<std::uint8_t>(value);
    break;
  case OperandKind::caseHeader:
    if (value > 0xFF) return outOfRange(0, 0xFF);
    if (values[1] > 0xFFFF) return outOfRange(1, 0xFFFF);
    result.bytes[1] = static_cast<std::uint8_t>(value);
    result.bytes[2] = static_cast<std::uint8_t>(values[1] >> 8);
    result.bytes[3] = static_cast<std::uint8_t>(values[1]);
    break;
  case OperandKind::implied:
  case OperandKind::caseTableStart:
  case OperandKind::noRow:
  case OperandKind::caseEntry:
    break;
  }
  return result;
}
