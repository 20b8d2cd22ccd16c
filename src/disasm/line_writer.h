#pragma once

struct DisasmContext;

/// Lays out the line record on run.output: label line, main line, string continuation.
void writeLine(DisasmContext &run);
