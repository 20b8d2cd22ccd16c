#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// How the operand bytes of an instruction are read. noRow and caseEntry are the decoder's own:
/// a byte without a row ("DB") and a line of a CASE2 jump table ("DL" case or "DW" default).
enum class OperandKind : std::uint8_t {
  noRow = 0,
  implied = 1,
  immediate8 = 2,
  immediate16 = 3,
  relativeForward = 4,
  relativeBackward = 5,
  embedded6 = 6,
  call13 = 7,
  caseHeader = 8,
  caseTableStart = 9,
  caseEntry = 10,
};

struct OpcodeEntry {
  std::uint8_t opcode;
  std::uint8_t length;
  OperandKind kind;
  std::uint8_t cycleIndex;
  std::string_view mnemonic;
  std::string_view description; ///< printf format for kinds 2 to 8
};

/// The 137 rows in ascending opcode order.
std::span<const OpcodeEntry> opcodeTable();
/// Folds 80..BF onto 80 ("LP") and E0..FF onto E0 ("CAL").
std::uint8_t foldOpcode(std::uint8_t firstByte);
/// The row of an already folded key, or nullptr when the opcode has no row.
const OpcodeEntry *findOpcode(std::uint8_t key);
/// findOpcode(foldOpcode(firstByte)) in one table lookup: the decoder's per-instruction step.
const OpcodeEntry *opcodeOfFirstByte(std::uint8_t firstByte);
/// Clock-cycle text for an index 0..27; empty for any other index.
std::string_view cycleText(std::uint32_t index);
