#pragma once

#include <cstdint>

struct DisasmContext;

/// Writes a Bits area as a bitmap file and prepares its "INCBIN" line. 0 when written, else 1.
int writeImageArea(DisasmContext &run, std::uint32_t offset, std::uint32_t length,
                   std::uint32_t elementSize);
