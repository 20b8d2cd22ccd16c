#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disasm/cross_reference.h"
#include "disasm/line_printer.h"
#include "disasm/line_record.h"
#include "platform/byte_stream.h"

struct HtmlPage;

/// Output pass: for each image offset, whether a line starts there (lineStartMark) and whether
/// that line defines a label (lineLabelMark). The source's EQU block defines every other used
/// label in the image.
inline constexpr std::uint8_t lineStartMark = 1;
inline constexpr std::uint8_t lineLabelMark = 2;
inline constexpr std::uint8_t lineLabelledStart = lineStartMark | lineLabelMark;

/// Prints line records on the output pass's stream, and notes where each line starts (and
/// whether its label line defines its label there) and, with "/xref" in source output, where
/// each label line begins in the body.
class LineWriter {
public:
  /// A writer for the lines of an image from imageStart, which marks where they start in
  /// lineStarts (one slot per byte of the image, all zero); definitions, when given, receives
  /// where the label lines begin.
  LineWriter(ByteStream &out, SourceMode mode, bool tabs, std::uint32_t imageStart,
             std::span<std::uint8_t> lineStarts, CrossReference *definitions);

  /// Prints the line (or with a page, adds it to the page), with the art set before it.
  void write(LineRecord &line);
  /// "/html": the lines go to the page instead of the stream.
  void printOn(HtmlPage *page) { page_ = page; }
  /// "/art": the rows the next line shows between its label line and its main line.
  void setPendingArt(std::vector<std::string> rows) { pendingArt_ = std::move(rows); }

private:
  /// The line to the page, or printed on the stream.
  void emit(const LineRecord &line);
  /// Prints the line into room of printedSizeBound(line) bytes at text; returns its size.
  std::size_t print(const LineRecord &line, char *text);
  // The two rarer paths stay out of line, so that the usual one (a line printed straight into
  // the write block) saves fewer registers per line: 0.7 M instructions on a dense 64 KiB image.
  /// A stream without a write block: the line goes through the writer's own buffer.
  [[gnu::cold]] void printAside(const LineRecord &line, std::size_t bound);
  /// "/xref" in source output: where the line's label line begins in the body.
  [[gnu::noinline]] void noteDefinition(const LineRecord &line);

  ByteStream &out_;
  LineLayout layout_;
  std::uint32_t imageStart_ = 0;
  CrossReference *definitions_ = nullptr;
  std::span<std::uint8_t> lineStarts_;
  HtmlPage *page_ = nullptr;
  std::vector<std::string> pendingArt_;
  std::string text_; ///< text of the line being written when the stream has no write block
};
