#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DisasmContext;

/// How a Bits area is drawn: each byte a column of 8 pixels, bit 0 at the top, in bands of
/// `width` columns.
struct PictureShape {
  std::uint64_t width = 0;
  std::uint64_t bands = 0;
  std::uint64_t height() const { return 8 * bands; }
  /// Bytes of one stored pixel row: the width raised to whole 32-bit words.
  std::uint64_t stride() const { return (width + 31) / 32 * 4; }
  std::uint64_t pixelBytes() const { return stride() * height(); }
};

/// The picture of `length` area bytes: as wide as the area, or bands of the element size when
/// it is above 1 (a last partial band counts as a whole one).
PictureShape bitAreaShape(std::uint32_t length, std::uint32_t elementSize);

/// The whole 1-bit bitmap file of a Bits area: set bits dark, the rest light. length > 0.
std::vector<std::uint8_t> bitAreaBitmap(const std::uint8_t *bytes, std::uint32_t length,
                                        std::uint32_t elementSize);

/// The same pixels as text rows, top first: "#" for a set bit, "." for a clear one; the rows of
/// a last partial band are as long as its columns. length > 0.
std::vector<std::string> bitAreaArt(const std::uint8_t *bytes, std::uint32_t length,
                                    std::uint32_t elementSize);

/// Writes a Bits area as a bitmap file and prepares its "INCBIN" line. 0 when written, else 1.
int writeImageArea(DisasmContext &run, std::uint32_t offset, std::uint32_t length,
                   std::uint32_t elementSize);
