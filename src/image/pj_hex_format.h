#pragma once

struct RunState;

/// Loads the input stream into the image. 0, or 1 after printing the reader's message.
int readPjHexImage(RunState &run);
/// Writes the image onto run.output and prints the writer's message. False on a write failure.
bool writePjHexImage(RunState &run);
