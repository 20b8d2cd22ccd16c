#pragma once

struct DisasmContext;

/// The temporary file that holds the body of the source output is named by these, with a part
/// between them that no other run takes: "_kestrnc_" ... ".tmp".
inline constexpr const char *temporarySourcePrefix = "_kestrnc_";
inline constexpr const char *temporarySourceSuffix = ".tmp";

/// Disassembles the run's image: the analysis passes, then the output pass into the listing or
/// the source file. Returns the exit status.
int disassemble(DisasmContext &run);
