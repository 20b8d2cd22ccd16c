#pragma once

struct RunState;

/// Loads the input stream into the image. 0, or 1 after printing the reader's message.
int readBitmapImage(RunState &run);
/// Writes the image onto run.output and prints the writer's message. False on a write failure.
bool writeBitmapImage(RunState &run);

#include <array>
#include <cstdint>

/// 62-byte 1-bit bitmap header (black index 0, white index 1) for the given geometry.
std::array<std::uint8_t, 62> bitmapHeader(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t pixelBytes);
