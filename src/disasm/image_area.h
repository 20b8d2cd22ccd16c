#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "disasm/line_record.h"
#include "image/memory_image.h"
#include "platform/platform.h"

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
  /// 0 when written, else 1 (the line is left as it was).
  int write(const MemoryImage &image, std::uint32_t offset, std::uint32_t length,
            std::uint32_t elementSize, LineRecord &line);

private:
  Platform &platform_;
  std::string sourceName_;
  std::string outputName_;
  /// Picture files written so far, so that none replaces another.
  std::unordered_set<std::string> names_;
};
