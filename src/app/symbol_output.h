#pragma once

struct RunState;

/// With "/sym": writes the labels and data areas of the finished disassembly to NAME.sym beside
/// the source and prints "Symbol File Created.\n". Returns the run's exit status: 0, or
/// exitWriteFailed when the file could not be created or lost data (it is then deleted).
int writeRunSymbolFile(RunState &run);
