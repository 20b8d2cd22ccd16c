#pragma once

#include <array>
#include <cstdint>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// Loads a 1-bit bitmap into the image, 8 pixel rows per byte band. loaded, or failed after
/// printing the reader's message.
LoadResult readBitmap(ByteStream &in, Console &console, const LoadAddresses &addresses,
                      MemoryImage &image);

/// Where drawing starts and in which colours.
struct BitmapLayout {
  std::uint32_t drawFrom = 0; ///< first address drawn; below the image start draws from there
  bool mono = false;          ///< the screen's grey palette instead of black and white
};

/// True when the image fills the 192 x 64 picture rather than 192 x 32.
bool isLargeBitmap(const MemoryImage &image);
/// Writes the image as a 192-pixel-wide 1-bit bitmap.
void writeBitmap(const MemoryImage &image, const BitmapLayout &layout, ByteStream &out);

/// 62-byte 1-bit bitmap header (black index 0, white index 1) for the given geometry.
std::array<std::uint8_t, 62> bitmapHeader(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t pixelBytes);
