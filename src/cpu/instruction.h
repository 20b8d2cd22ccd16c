#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "cpu/opcode_table.h"

/// Where a CASE2 jump table stands: CASE1 sets the count, CASE2 starts the table, and each
/// decoded entry counts down. Both zero outside a table.
struct CaseTableState {
  std::uint8_t caseCount = 0;
  std::uint8_t caseRemaining = 0;

  bool operator==(const CaseTableState &) const = default;
};

/// One decoded instruction: what the bytes say, without names or text.
///
/// Operand values by kind:
///   noRow             {first byte}                      "DB"
///   implied           {}
///   immediate8        {byte}
///   immediate16       {word}
///   relativeForward   {target}    target = address + 1 + offset
///   relativeBackward  {target}    target = address + 1 - offset (32-bit, may wrap)
///   embedded6         {register address 00..3F}         "LP"
///   call13            {target 0000..1FFF}               "CAL"
///   caseHeader        {count, pushed address}           "CASE1"
///   caseTableStart    {}                                "CASE2"
///   caseEntry         {value, target} for "DL", {target} for the closing "DW"
struct Instruction {
  const OpcodeEntry *row = nullptr; ///< nullptr for DB, DL and DW
  std::string_view mnemonic;
  OperandKind kind = OperandKind::noRow;
  std::uint8_t opcode = 0; ///< the row's opcode (LP and CAL groups folded), else the first byte
  std::uint8_t length = 1;
  std::uint8_t operandCount = 0;
  std::array<std::uint32_t, 2> operands{};
  bool hasTarget = false; ///< the last operand is a code address (jump, call, case target)

  bool operator==(const Instruction &) const = default;
};

/// Decodes the instruction whose first byte is bytes[0], at address. Bytes past the end of the
/// span read as FF. Inside a CASE2 table the bytes are a table entry; the table state advances.
Instruction decodeInstruction(std::span<const std::uint8_t> bytes, std::uint32_t address,
                              CaseTableState &table);

/// The table row of a mnemonic in any letter case ("LP" and "CAL" give the rows 80 and E0 of
/// their groups); nullptr for a word that names no row, "DB", "DL" and "DW" included.
const OpcodeEntry *rowOfMnemonic(std::string_view mnemonic);

/// Why an instruction could not be encoded.
enum class EncodeStatus : std::uint8_t {
  ok = 0,
  unknownMnemonic = 1,
  wrongOperandCount = 2,
  valueOutOfRange = 3, ///< a byte or word too large, or a relative target out of reach
};

struct EncodedInstruction {
  EncodeStatus status = EncodeStatus::ok;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 4> bytes{};
};

/// The bytes of an instruction at address from its mnemonic (any letter case) and operand values
/// as decodeInstruction gives them: the exact inverse of decoding. "DB", "DL" and "DW" encode the
/// one-byte and CASE2 table forms.
EncodedInstruction encodeInstruction(std::string_view mnemonic,
                                     std::span<const std::uint32_t> operands,
                                     std::uint32_t address);
/// encodeInstruction for the row a mnemonic was already found at.
EncodedInstruction encodeRow(const OpcodeEntry &row, std::span<const std::uint32_t> operands,
                             std::uint32_t address);
