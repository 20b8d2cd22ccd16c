#include "disasm/line_writer.h"

#include "disasm/html_page.h"

LineWriter::LineWriter(ByteStream &out, SourceMode mode, bool tabs, std::uint32_t imageStart,
                       std::span<std::uint8_t> lineStarts, CrossReference *definitions)
    : out_(out), layout_{mode, tabs, out.translatesLineEnds()}, imageStart_(imageStart),
      definitions_(definitions), lineStarts_(lineStarts) {}

void LineWriter::write(LineRecord &line) {
  if (const std::uint32_t offset = line.address - imageStart_; offset < lineStarts_.size())
    lineStarts_[offset] |= line.label.empty() ? lineStartMark : lineLabelledStart;
  if (pendingArt_.empty()) {
    emit(line);
    return;
  }
  // "/art": a Bits area's picture goes with its first line, once.
  line.art = pendingArt_;
  emit(line);
  line.art = {};
  pendingArt_.clear();
}

void LineWriter::emit(const LineRecord &line) {
  if (page_ != nullptr) {
    pageLine(*page_, line, LineLayout{layout_.mode, layout_.tabs, false});
    return;
  }
  // The text goes straight into the stream's write block where it has one; otherwise the writer
  // keeps one buffer for all lines, so a line costs no allocation.
  const std::size_t bound = printedSizeBound(line);
  if (char *const start = out_.reserveWrite(bound))
    out_.commitWrite(print(line, start));
  else
    printAside(line, bound);
}

void LineWriter::printAside(const LineRecord &line, std::size_t bound) {
  if (text_.size() < bound) text_.resize(bound);
  out_.writeRaw(text_.data(), print(line, text_.data()));
}

std::size_t LineWriter::print(const LineRecord &line, char *text) {
  if (definitions_ != nullptr) noteDefinition(line);
  const auto size = static_cast<std::size_t>(printLine(line, layout_, text) - text);
  if (definitions_ != nullptr) definitions_->bodyBytes += size;
  return size;
}

void LineWriter::noteDefinition(const LineRecord &line) {
  // Source output: the comment with the label's references goes before the label line once the
  // body is copied behind the header, when all references are known.
  if (!line.label.empty() && line.labelIndex != LineRecord::noLabel)
    definitions_->definitions.push_back({definitions_->bodyBytes, line.labelIndex});
}
