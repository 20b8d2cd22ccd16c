#include "disasm/line_writer.h"

#include "disasm/html_page.h"

LineWriter::LineWriter(ByteStream &out, SourceMode mode, bool tabs, std::uint32_t imageStart,
                       std::uint32_t imageLength, CrossReference *definitions)
    : out_(out), layout_{mode, tabs, out.translatesLineEnds()}, imageStart_(imageStart),
      definitions_(definitions), lineStarts_(imageLength, 0) {}

void LineWriter::write(LineRecord &line) {
  if (const std::uint32_t offset = line.address - imageStart_; offset < lineStarts_.size())
    lineStarts_[offset] |= line.label.empty() ? lineStartMark : lineLabelledStart;
  // "/art": a Bits area's picture goes with its first line, once.
  line.art = pendingArt_;
  if (page_ != nullptr)
    pageLine(*page_, line, LineLayout{layout_.mode, layout_.tabs, false});
  else
    print(line);
  line.art = {};
  pendingArt_.clear();
}

void LineWriter::print(const LineRecord &line) {
  const std::size_t bound = printedSizeBound(line);
  // The text goes straight into the stream's write block where it has one; otherwise the writer
  // keeps one buffer for all lines, so a line costs no allocation.
  char *const start = out_.reserveWrite(bound);
  if (start == nullptr && text_.size() < bound) text_.resize(bound);
  char *const text = start != nullptr ? start : text_.data();
  // Source output: the comment with the label's references goes before the label line once the
  // body is copied behind the header, when all references are known.
  if (definitions_ != nullptr && !line.label.empty() && line.labelIndex != LineRecord::noLabel)
    definitions_->definitions.push_back({definitions_->bodyBytes, line.labelIndex});
  const auto size = static_cast<std::size_t>(printLine(line, layout_, text) - text);
  if (definitions_ != nullptr) definitions_->bodyBytes += size;
  if (start != nullptr)
    out_.commitWrite(size);
  else
    out_.writeRaw(text, size);
}
