#pragma once

struct RunState;

/// The temporary file that holds the body of the source output is named by these, with a part
/// between them that no other run takes: "_kestrnc_" ... ".tmp".
inline constexpr const char *temporarySourcePrefix = "_kestrnc_";
inline constexpr const char *temporarySourceSuffix = ".tmp";

/// The run: input dispatch, then analysis passes and the output pass. Returns the exit status.
int runDisassembly(RunState &run);
