#pragma once

struct RunState;

/// Loads the input stream into the image. 0, or 1 after printing the reader's message.
int readPbfImage(RunState &run);
/// Writes the image onto run.output and prints the writer's message. False on a write failure.
bool writePbfImage(RunState &run);

#include <cstddef>
#include <string>

/// Name written into PBF and BASIC headers: output name without its path, in capitals, with
/// ".BIN" or ".EXE". Characters that separate fields or lines for the readers of these formats
/// (",", "'", ";", CR, LF and the end-of-file mark) become "_", and the part before the
/// extension is cut so that the whole name has at most maxLength characters.
std::string imageName(const RunState &run, std::size_t maxLength);
