#pragma once

struct RunState;

/// One run of the disassembler: input dispatch, then the disassembly (and with "/sym" the symbol
/// file), then the tables are released. Returns the exit status.
int runDisassembly(RunState &run);
