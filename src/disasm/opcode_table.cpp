/*
 * An empty opcode table: lookups find nothing, folding keeps the byte unchanged, and cycle text is
 * empty.
 */
#include "disasm/opcode_table.h"

std::span<const OpcodeEntry> opcodeTable() {
  return {};
}
std::uint8_t foldOpcode(std::uint8_t firstByte) {
  return firstByte;
}
const OpcodeEntry *findOpcode(std::uint8_t) {
  return nullptr;
}
std::string_view cycleText(std::uint32_t) {
  return {};
}
