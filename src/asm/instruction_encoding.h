#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cpu/opcode_table.h"

/// The table row of a mnemonic, written in any mix of case; nullptr for a word that names no
/// instruction. "LP" and "CAL" give their rows 80 and E0, which stand for 80..BF and E0..FF.
const OpcodeEntry *findMnemonic(std::string_view mnemonic);

/// How many operands the row's instruction is written with.
int operandCount(const OpcodeEntry &row);

/// Why an operand value does not fit the instruction's field.
enum class FieldError : std::uint8_t { none, range, reach };

/// Bytes of one instruction, or the operand that does not fit.
struct Encoded {
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t length = 0;
  FieldError error = FieldError::none;
  int badOperand = 0;         ///< index of the operand that does not fit
  std::uint32_t low = 0;      ///< accepted range of that operand (for a relative jump, the
  std::uint32_t high = 0;     ///< distance 0..255)
  std::uint32_t distance = 0; ///< for a relative jump out of reach: the distance, modulo 2^32
};

/// Encodes the row's instruction at address with its operand values: an immediate byte or word,
/// the target of a relative jump (checked for reach in the jump's direction), the register of
/// "LP" (0..63), the target of "CAL" (0..$1FFF), the count and address of "CASE1". The exact
/// inverse of decoding.
Encoded encodeInstruction(const OpcodeEntry &row, std::uint32_t address,
                          const std::array<std::uint32_t, 2> &values);
