#pragma once

struct RunState;

/// Loads the input as raw bytes at the first "/adr" address. 0 or 1 (message printed).
int readRawImage(RunState &run);
/// Writes the image bytes unchanged and prints "Bin File Created.\n". False on a write failure.
bool writeRawImage(RunState &run);
