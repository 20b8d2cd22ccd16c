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

/// What an instruction does to the flow of control.
enum class FlowClass : std::uint8_t {
  none = 0,   ///< goes on with the next instruction
  jump = 1,   ///< always goes to its target (JP, JRP, JRM)
  branch = 2, ///< goes to its target or on with the next instruction
  call = 3,   ///< calls its target, which comes back
  ret = 4,    ///< returns to its caller
  table = 5,  ///< CASE1 and CASE2: a jump through the table that follows
};

/// What the operand value of an instruction stands for (for CASE1: its last operand).
enum class OperandRole : std::uint8_t {
  none = 0,
  immediate = 1,      ///< a plain value
  address = 2,        ///< a memory address: a target, or the data pointer LIDP loads
  registerNumber = 3, ///< an internal RAM register (LP, LIP, LIQ)
};

/// What an instruction does to the registers the disassembler follows: A and B (passed to a CAL
/// as a data address) and DP. Every other instruction leaves A and B unknown.
enum class RegisterEffect : std::uint8_t {
  forgetsAB = 0,
  loadsA = 1,
  loadsB = 2,
  addsToA = 3,
  subtractsFromA = 4,
  clearsA = 5,
  loadsDP = 6,
  loadsDPLow = 7,
  passesBA = 8, ///< keeps A and B, and reads them as an address
};

struct OpcodeEntry {
  std::uint8_t opcode;
  std::uint8_t length;
  OperandKind kind;
  FlowClass flow;
  OperandRole role;
  RegisterEffect effect;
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
