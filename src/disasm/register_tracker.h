#pragma once

#include <cstdint>

#include "cpu/instruction.h"
#include "disasm/reference.h"

/// Follows A, B and DP through the instructions of a pass, as far as loads make them known, and
/// gives the addresses each instruction refers to: its own targets and data pointers, the DP that
/// LIDL completes, the B-A pointer handed to a CAL, and internal register numbers.
class RegisterTracker {
public:
  /// Applies the instruction's effect on the tracked registers and returns its references.
  InstructionReferences track(const Instruction &ins);

  bool aKnown() const { return aKnown_; }
  bool bKnown() const { return bKnown_; }
  bool dpKnown() const { return dpKnown_; }
  std::uint8_t a() const { return a_; }
  std::uint32_t dp() const { return dp_; }

  bool operator==(const RegisterTracker &) const = default;

private:
  bool aKnown_ = false;
  bool bKnown_ = false;
  bool dpKnown_ = false;
  std::uint8_t a_ = 0;
  std::uint8_t b_ = 0;
  std::uint32_t dp_ = 0;
};
