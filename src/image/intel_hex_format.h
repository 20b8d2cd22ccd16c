#pragma once

#include <optional>

class ByteStream;
struct RunState;

/// True when the first token of the stream starts with ":", as an Intel HEX record does; the
/// stream is moved back to its start. nullopt when it cannot be moved back.
std::optional<bool> startsWithIntelHexRecord(ByteStream &in);

/// Loads the input stream into the image. 0, or 1 after printing the reader's message.
int readIntelHexImage(RunState &run);
/// Writes the image onto run.output and prints the writer's message. False on a write failure.
bool writeIntelHexImage(RunState &run);
