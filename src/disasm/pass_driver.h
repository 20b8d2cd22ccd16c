#pragma once

struct RunState;

/// Name of the temporary file that holds the body of the source output.
inline constexpr const char *temporarySourceName = "_kestrnc.tmp";

/// The run: input dispatch, then analysis passes and the output pass. Returns the exit status.
int runDisassembly(RunState &run);
