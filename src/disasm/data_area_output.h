#pragma once

#include <cstdint>

struct DisasmContext;

/// Writes image offsets first..last (both included) that are not decoded, each declared area in
/// the form of its kind and everything else as "DB" lines.
void writeDataRange(DisasmContext &run, std::int64_t first, std::int64_t last);
