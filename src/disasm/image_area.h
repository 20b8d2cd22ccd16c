#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "disasm/line_record.h"
#include "image/memory_image.h"
#include "platform/output_file.h"
#include "platform/platform.h"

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

/// "/img": the bitmap files a disassembly writes for its Bits areas, beside its output, where
/// the source's INCBIN lines find them. None replaces the source, the output or another picture
/// of the run.
class PictureFiles {
public:
  PictureFiles(Platform &platform, std::string sourceName, std::string outputName)
      : platform_(platform), sourceName_(std::move(sourceName)),
        outputName_(std::move(outputName)) {}

  /// Writes image offsets offset.. (length bytes, in bands of elementSize columns) as a bitmap
  /// named after the line's label (else "ImgXXXX.bmp") and makes the line its "INCBIN" line.
  /// notWritten when it is refused or cannot be written (the line is left as it was).
  OutputResult write(const MemoryImage &image, std::uint32_t offset, std::uint32_t length,
                     std::uint32_t elementSize, LineRecord &line);

private:
  Platform &platform_;
  std::string sourceName_;
  std::string outputName_;
  /// Picture files written so far, so that none replaces another.
  std::unordered_set<std::string> names_;
};
