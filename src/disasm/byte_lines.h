#pragma once

#include <cstdint>

struct DisasmContext;

/// Writes image offsets first..last (both included) as "DB" lines of 1 to 4 bytes.
void writeByteLines(DisasmContext &run, std::int64_t first, std::int64_t last);
