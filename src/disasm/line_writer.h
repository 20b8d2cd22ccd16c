#pragma once

struct DisasmContext;

/// Prints the line record on run.output, notes where the line starts (and whether a label line
/// defines its label there), and with "/xref" in source output where the label line begins.
void writeLine(DisasmContext &run);
