#pragma once

#include <cstdint>

struct RunState;

/// Writes image offsets first..last (both included) that are not decoded, each declared area in
/// the form of its kind and everything else as "DB" lines.
void writeDataRange(RunState &run, std::int64_t first, std::int64_t last);
