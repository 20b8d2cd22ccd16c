#pragma once

struct RunState;

/// Loads the input stream into the image. 0, or 1 after printing the reader's message.
int readPbfImage(RunState &run);
/// Writes the image onto run.output and prints the writer's message. False on a write failure.
bool writePbfImage(RunState &run);

#include <string>

/// Name written into PBF and BASIC headers: output name without its path, in capitals, with
/// ".BIN" or ".EXE".
std::string imageName(const RunState &run);
