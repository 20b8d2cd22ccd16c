#pragma once

#include <cstdint>

#include "disasm/html_page.h"
#include "disasm/image_area.h"
#include "disasm/line_record.h"
#include "disasm/line_writer.h"
#include "disasm/symbolizer.h"
#include "image/memory_image.h"
#include "symbols/data_area_table.h"

/// Writes the parts of the image that are not decoded: each declared area in the form of its
/// kind (words, strings, bits or a picture, bytes) and everything else as "DB" lines of 1 to 4
/// bytes. Lines are named by the symbolizer and printed by the line writer.
class DataWriter {
public:
  /// pictures, when given ("/img"), writes Bits areas as bitmap files; listing: string lines
  /// show their characters beyond the first four on lines of their own.
  DataWriter(const MemoryImage &image, const DataAreaTable &areas, Symbolizer &symbolizer,
             LineWriter &writer, PictureFiles *pictures, bool listing)
      : image_(image), areas_(areas), symbolizer_(symbolizer), writer_(writer), pictures_(pictures),
        listing_(listing) {}

  /// "/html": Bits areas also go to the page as pictures.
  void showPicturesOn(HtmlPage *page) { page_ = page; }
  /// "/art": each Bits area's pixels go as comment lines above its first line.
  void drawTextArt(bool on) { textArt_ = on; }

  /// Image offsets first..last (both included, clipped to the image), areas in their form.
  void writeRange(std::int64_t first, std::int64_t last);
  /// Image offsets first..last as "DB" lines.
  void writeBytes(std::int64_t first, std::int64_t last);

private:
  std::uint32_t addressOf(std::int64_t offset) const {
    return image_.start + static_cast<std::uint32_t>(offset);
  }
  void startLine(std::int64_t offset);
  void writeWords(std::int64_t from, std::int64_t count);
  void writeText(std::int64_t from, std::int64_t count);
  void writeBits(std::int64_t from, std::int64_t count, std::uint32_t elementSize);
  void flushString(const std::uint8_t *chars, std::uint32_t count);

  const MemoryImage &image_;
  const DataAreaTable &areas_;
  Symbolizer &symbolizer_;
  LineWriter &writer_;
  PictureFiles *pictures_ = nullptr;
  bool listing_ = true;
  HtmlPage *page_ = nullptr;
  bool textArt_ = false;
  LineRecord line_;
};
