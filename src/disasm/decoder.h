#pragma once

#include <cstdint>

#include "cpu/instruction.h"
#include "disasm/register_tracker.h"

struct DisasmContext;

/// Decoder state that lives across steps and passes: the CASE2 table position and the registers
/// whose values are known.
struct DecoderState : CaseTableState {
  RegisterTracker tracker;
};

inline constexpr int stepContinues = 0;
inline constexpr int passEnded = 1;

/// Decodes one instruction (or steps over a declared area) at the pass position and advances it.
/// Returns passEnded when the pass is over.
int decodeStep(DisasmContext &run);
