#pragma once

#include <array>
#include <cstdint>

/// How a line uses an address it names.
enum class ReferenceUse : std::uint8_t {
  jump,  ///< jump or branch target, and the address of a PTC
  call,  ///< CALL or CAL target
  data,  ///< data pointer: LIDP, DP completed by LIDL, B and A passed to a CAL
  table, ///< an entry of a CASE table, or a word of a word area
  reg,   ///< an internal register number named by a symbol-file label
};

/// An address an instruction refers to, and in which operand field it is shown.
struct OperandReference {
  std::uint32_t address = 0;
  ReferenceUse use = ReferenceUse::jump;
  std::uint8_t field = 0;

  bool operator==(const OperandReference &) const = default;
};

/// The references of one instruction in the order they are named; a later one in the same field
/// replaces the text of an earlier one (CAL names the B-A pointer, then its target).
struct InstructionReferences {
  std::array<OperandReference, 2> items{};
  std::uint8_t count = 0;

  void add(std::uint32_t address, ReferenceUse use, std::uint8_t field) {
    items[count++] = OperandReference{address, use, field};
  }
  const OperandReference *begin() const { return items.data(); }
  const OperandReference *end() const { return items.data() + count; }

  bool operator==(const InstructionReferences &) const = default;
};
