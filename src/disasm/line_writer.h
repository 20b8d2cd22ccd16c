#pragma once

struct RunState;

/// Lays out the line record on run.output: label line, main line, string continuation.
void writeLine(RunState &run);
