#pragma once

#include <cstdint>

#include "cpu/instruction.h"

struct DisasmContext;

/// Decoder state that lives across steps and passes: the CASE2 table position and the registers
/// whose values are known.
struct DecoderState : CaseTableState {
  std::uint8_t knownRegs = 0; ///< 1: regA known, 2: regB known
  std::uint8_t regA = 0;
  std::uint8_t regB = 0;
  bool dpKnown = false;
  std::uint32_t regDP = 0;
};

inline constexpr int stepContinues = 0;
inline constexpr int passEnded = 1;

/// Decodes one instruction (or steps over a declared area) at the pass position and advances it.
/// Returns passEnded when the pass is over.
int decodeStep(DisasmContext &run);
