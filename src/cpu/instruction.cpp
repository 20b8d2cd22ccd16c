#include "cpu/instruction.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

constexpr std::uint8_t lpGroup = 0x80;  // LP n is 80 + n, n = 00..3F
constexpr std::uint8_t calGroup = 0xE0; // CAL nnnn is E0 + high 5 bits, then the low byte
constexpr std::uint32_t lpValueMask = 0x3F;
constexpr std::uint32_t calHighMask = 0x1F;
constexpr std::uint32_t calTargetLimit = 0x2000;

constexpr std::uint32_t word(std::uint8_t high, std::uint8_t low) {
  return high * 256u + low;
}

Instruction caseEntry(const std::array<std::uint8_t, 4> &b, CaseTableState &table) {
  Instruction ins;
  ins.kind = OperandKind::caseEntry;
  ins.opcode = b[0];
  ins.hasTarget = true;
  --table.caseRemaining;
  if (table.caseRemaining > 0) {
    ins.mnemonic = "DL";
    ins.length = 3;
    ins.operandCount = 2;
    ins.operands = {b[0], word(b[1], b[2])};
    return ins;
  }
  // The default target closes the table.
  table.caseCount = 0;
  ins.mnemonic = "DW";
  ins.length = 2;
  ins.operandCount = 1;
  ins.operands = {word(b[0], b[1]), 0};
  return ins;
}

} // namespace

Instruction decodeInstruction(std::span<const std::uint8_t> bytes, std::uint32_t address,
                              CaseTableState &table) {
  std::array<std::uint8_t, 4> b{0xFF, 0xFF, 0xFF, 0xFF};
  // Callers nearly always have all four bytes: a copy of a fixed size is a single load.
  if (bytes.size() >= b.size())
    std::copy_n(bytes.begin(), b.size(), b.begin());
  else
    std::copy_n(bytes.begin(), bytes.size(), b.begin());
  if (table.caseRemaining > 0) return caseEntry(b, table);

  Instruction ins;
  ins.opcode = b[0];
  ins.row = opcodeOfFirstByte(b[0]);
  if (ins.row == nullptr) {
    ins.mnemonic = "DB";
    ins.operandCount = 1;
    ins.operands[0] = b[0];
    return ins;
  }
  const OpcodeEntry &row = *ins.row;
  ins.mnemonic = row.mnemonic;
  ins.kind = row.kind;
  ins.opcode = row.opcode;
  ins.length = row.length;
  switch (row.kind) {
  case OperandKind::noRow:
  case OperandKind::caseEntry:
  case OperandKind::implied:
    break;
  case OperandKind::caseTableStart:
    table.caseRemaining = static_cast<std::uint8_t>(table.caseCount + 1);
    break;
  case OperandKind::immediate8:
    ins.operandCount = 1;
    ins.operands[0] = b[1];
    break;
  case OperandKind::immediate16:
    ins.operandCount = 1;
    ins.operands[0] = word(b[1], b[2]);
    // LIDP loads a data pointer; the others jump or call.
    ins.hasTarget = row.flow != FlowClass::none;
    break;
  case OperandKind::relativeForward:
    // Unsigned 32-bit on purpose: the target wraps the same way in both directions.
    ins.operandCount = 1;
    ins.operands[0] = address + 1 + b[1];
    ins.hasTarget = true;
    break;
  case OperandKind::relativeBackward:
    ins.operandCount = 1;
    ins.operands[0] = address + 1 - b[1];
    ins.hasTarget = true;
    break;
  case OperandKind::embedded6:
    ins.operandCount = 1;
    ins.operands[0] = b[0] & lpValueMask;
    break;
  case OperandKind::call13:
    ins.operandCount = 1;
    ins.operands[0] = word(static_cast<std::uint8_t>(b[0] & calHighMask), b[1]);
    ins.hasTarget = true;
    break;
  case OperandKind::caseHeader:
    ins.operandCount = 2;
    ins.operands = {b[1], word(b[2], b[3])};
    ins.hasTarget = true;
    table.caseCount = b[1];
    break;
  }
  return ins;
}

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return upper(x) == upper(y);
  });
}

EncodedInstruction failed(EncodeStatus status) {
  EncodedInstruction out;
  out.status = status;
  return out;
}

EncodedInstruction bytesOf(std::initializer_list<std::uint32_t> values) {
  EncodedInstruction out;
  for (const std::uint32_t v : values)
    out.bytes[out.length++] = static_cast<std::uint8_t>(v);
  return out;
}

} // namespace

namespace {

/// Mnemonics are at most this long, so one fits a 64-bit key.
constexpr std::size_t mnemonicKeyLength = 8;

/// The letters of a word in upper case, packed first letter highest; nullopt for a longer word
/// or one holding a zero byte. Two such words have the same key only when they have the same
/// letters in any case.
std::optional<std::uint64_t> mnemonicKey(std::string_view word) {
  if (word.size() > mnemonicKeyLength) return std::nullopt;
  std::uint64_t key = 0;
  for (const char letter : word) {
    auto c = static_cast<unsigned char>(letter);
    if (c == 0) return std::nullopt;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    key = key << 8 | c;
  }
  // Shorter words pad with zero bytes at the low end.
  return word.empty() ? 0 : key << (8 * (mnemonicKeyLength - word.size()));
}

/// The rows by mnemonic key in an open-addressed table: the assembler looks up a mnemonic for
/// every instruction it reads. Of rows with the same mnemonic the first of the table is kept.
class MnemonicIndex {
public:
  MnemonicIndex() {
    for (const OpcodeEntry &row : opcodeTable()) {
      const auto key = mnemonicKey(row.mnemonic);
      if (!key) continue;
      std::size_t at = slotOf(*key);
      while (slots_[at].row != nullptr && slots_[at].key != *key)
        at = (at + 1) & (slotCount - 1);
      if (slots_[at].row == nullptr) slots_[at] = {*key, &row};
    }
  }

  const OpcodeEntry *find(std::uint64_t key) const {
    for (std::size_t at = slotOf(key);; at = (at + 1) & (slotCount - 1)) {
      if (slots_[at].row == nullptr) return nullptr;
      if (slots_[at].key == key) return slots_[at].row;
    }
  }

private:
  // Well over twice the rows, so probes are short and the table never fills.
  static constexpr std::size_t slotCount = 512;
  static std::size_t slotOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 55) & (slotCount - 1);
  }
  struct Slot {
    std::uint64_t key = 0;
    const OpcodeEntry *row = nullptr;
  };
  std::array<Slot, slotCount> slots_{};
};

} // namespace

const OpcodeEntry *rowOfMnemonic(std::string_view mnemonic) {
  const auto key = mnemonicKey(mnemonic);
  if (!key) return nullptr;
  static const MnemonicIndex index;
  return index.find(*key);
}

namespace {

/// The bytes of an instruction of the kind; defaultEntry tells the "DW" line of a CASE2 table
/// from a "DL" line.
EncodedInstruction encodeKind(OperandKind kind, std::uint8_t opcode, bool defaultEntry,
                              std::span<const std::uint32_t> operands, std::uint32_t address) {
  const auto need = [&](std::size_t count) { return operands.size() == count; };
  const auto fitsByte = [](std::uint32_t v) { return v <= 0xFF; };
  const auto fitsWord = [](std::uint32_t v) { return v <= 0xFFFF; };

  switch (kind) {
  case OperandKind::noRow:
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    if (!fitsByte(operands[0])) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({operands[0]});
  case OperandKind::caseEntry:
    if (defaultEntry) {
      if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
      if (!fitsWord(operands[0])) return failed(EncodeStatus::valueOutOfRange);
      return bytesOf({operands[0] >> 8, operands[0]});
    }
    if (!need(2)) return failed(EncodeStatus::wrongOperandCount);
    if (!fitsByte(operands[0]) || !fitsWord(operands[1]))
      return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({operands[0], operands[1] >> 8, operands[1]});
  case OperandKind::implied:
  case OperandKind::caseTableStart:
    if (!need(0)) return failed(EncodeStatus::wrongOperandCount);
    return bytesOf({opcode});
  case OperandKind::immediate8:
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    if (!fitsByte(operands[0])) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({opcode, operands[0]});
  case OperandKind::immediate16:
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    if (!fitsWord(operands[0])) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({opcode, operands[0] >> 8, operands[0]});
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward: {
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    const std::uint32_t next = address + 1;
    const std::uint32_t offset =
        kind == OperandKind::relativeForward ? operands[0] - next : next - operands[0];
    if (!fitsByte(offset)) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({opcode, offset});
  }
  case OperandKind::embedded6:
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    if (operands[0] > lpValueMask) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({lpGroup | operands[0]});
  case OperandKind::call13:
    if (!need(1)) return failed(EncodeStatus::wrongOperandCount);
    if (operands[0] >= calTargetLimit) return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({calGroup | (operands[0] >> 8), operands[0]});
  case OperandKind::caseHeader:
    if (!need(2)) return failed(EncodeStatus::wrongOperandCount);
    if (!fitsByte(operands[0]) || !fitsWord(operands[1]))
      return failed(EncodeStatus::valueOutOfRange);
    return bytesOf({opcode, operands[0], operands[1] >> 8, operands[1]});
  }
  return failed(EncodeStatus::unknownMnemonic);
}

} // namespace

EncodedInstruction encodeInstruction(std::string_view mnemonic,
                                     std::span<const std::uint32_t> operands,
                                     std::uint32_t address) {
  // The forms without a row: one plain byte, and the two lines of a CASE2 table.
  if (sameLetters(mnemonic, "DB"))
    return encodeKind(OperandKind::noRow, 0, false, operands, address);
  if (sameLetters(mnemonic, "DL") || sameLetters(mnemonic, "DW"))
    return encodeKind(OperandKind::caseEntry, 0, sameLetters(mnemonic, "DW"), operands, address);
  if (const OpcodeEntry *row = rowOfMnemonic(mnemonic)) return encodeRow(*row, operands, address);
  return failed(EncodeStatus::unknownMnemonic);
}

EncodedInstruction encodeRow(const OpcodeEntry &row, std::span<const std::uint32_t> operands,
                             std::uint32_t address) {
  return encodeKind(row.kind, row.opcode, false, operands, address);
}
