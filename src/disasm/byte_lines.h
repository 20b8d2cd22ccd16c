#pragma once

#include <cstdint>

struct RunState;

/// Writes image offsets first..last (both included) as "DB" lines of 1 to 4 bytes.
void writeByteLines(RunState &run, std::int64_t first, std::int64_t last);
/// The "/db" conversion onto the open run.output; prints its message. False on a write failure.
bool writeDbSource(RunState &run);
