#include "disasm/data_area_output.h"

#include <algorithm>
#include <string>

#include "disasm/auto_labels.h"
#include "disasm/byte_lines.h"
#include "disasm/disasm_context.h"
#include "disasm/html_page.h"
#include "disasm/image_area.h"
#include "disasm/line_writer.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t maxStringCharacters = 6;

std::uint32_t addressOfOffset(const DisasmContext &run, std::int64_t offset) {
  return run.image.start + static_cast<std::uint32_t>(offset);
}

/// Gives the line the label of its address, if there is one.
void takeLabel(DisasmContext &run) {
  run.symbolizer.labelLine(run.line);
}

/// Printable characters that a string operand can hold: no quote, no control codes, and none of
/// the graphic codes 80..9F and E1..FF.
bool isStringByte(std::uint8_t c) {
  const int high = c >> 4;
  return c != '"' && c >= 0x20 && high != 0x8 && high != 0x9 && c <= 0xE0;
}

/// One "DW" line a word, high byte first; a single byte left over at the end goes out as "DB".
void writeWords(DisasmContext &run, std::int64_t from, std::int64_t count) {
  LineRecord &line = run.line;
  std::int64_t i = 0;
  for (; i + 1 < count; i += 2) {
    line.clear();
    line.mnemonic = "DW";
    line.length = 2;
    line.address = addressOfOffset(run, from + i);
    takeLabel(run);
    const std::uint8_t high = run.image.data[static_cast<std::size_t>(from + i)];
    const std::uint8_t low = run.image.data[static_cast<std::size_t>(from + i + 1)];
    line.code[0] = high;
    line.code[1] = low;
    const auto value = static_cast<std::uint32_t>(high * 256 + low);
    run.symbolizer.nameWord(line, value);
    writeLine(run);
  }
  if (i < count) writeByteLines(run, from + i, from + i);
}

/// Collects the characters of one string line and writes it with its continuation lines.
class StringLine {
public:
  explicit StringLine(DisasmContext &run) : run_(run) {}

  std::uint32_t size() const { return count_; }

  void start(std::uint32_t address) {
    run_.line.clear();
    count_ = 0;
    run_.line.mnemonic = "DB";
    run_.line.address = address;
    takeLabel(run_);
  }

  void append(std::uint8_t c) { chars_[count_++] = c; }

  void flush() {
    LineRecord &line = run_.line;
    std::string &text = line.operand[0];
    text.assign(1, '"');
    text.append(chars_, chars_ + count_);
    text.push_back('"');
    line.length = std::min<std::uint32_t>(count_, 4);
    std::copy(chars_, chars_ + line.length, line.code.begin());
    line.kind = LineKind::text;
    writeLine(run_);

    line.kind = LineKind::code;
    line.mnemonic.clear();
    line.label.clear();
    line.labelIndex = LineRecord::noLabel;
    line.labelComment = {};
    for (std::size_t i = 0; i < 3; ++i)
      line.operand[i].clear();
    // A listing shows the characters beyond the first four on lines of their own; source lines
    // have the whole string in the operand already.
    std::uint32_t covered = line.length;
    while (covered < count_) {
      line.address += line.length;
      line.length = std::min<std::uint32_t>(4, count_ - covered);
      if (run_.settings.sourceMode == SourceMode::listing) {
        line.code = {};
        std::copy(chars_ + covered, chars_ + covered + line.length, line.code.begin());
        writeLine(run_);
      }
      covered += line.length;
    }
    count_ = 0;
  }

private:
  DisasmContext &run_;
  std::uint8_t chars_[maxStringCharacters] = {};
  std::uint32_t count_ = 0;
};

void writeText(DisasmContext &run, std::int64_t from, std::int64_t count) {
  StringLine string(run);
  std::int64_t waiting = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t q = from + i;
    const std::uint8_t c = run.image.data[static_cast<std::size_t>(q)];
    if (!isStringByte(c)) {
      if (string.size() > 0) string.flush();
      ++waiting;
      continue;
    }
    if (waiting > 0) {
      writeByteLines(run, q - waiting, q - 1);
      waiting = 0;
    }
    if (string.size() == 0) string.start(addressOfOffset(run, q));
    string.append(c);
    // The label that ends the string is named by the next line, so it is marked used now.
    if (run.symbolizer.use(addressOfOffset(run, q + 1)) != nullptr ||
        string.size() == maxStringCharacters)
      string.flush();
  }
  if (waiting > 0) writeByteLines(run, from + count - waiting, from + count - 1);
  if (string.size() > 0) string.flush();
}

void writeBits(DisasmContext &run, std::int64_t from, std::int64_t count,
               std::uint32_t elementSize) {
  // A picture holds whole bands of element-size columns; a part that would need a padded last
  // band is written as bytes, so that the source gives back exactly the part.
  const bool wholeBands = elementSize <= 1 || count % elementSize == 0;
  if (run.page)
    pagePicture(run, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(count),
                elementSize);
  if (run.settings.textArt && count > 0) {
    const std::uint8_t *bytes = &run.image.data[static_cast<std::size_t>(from)];
    // Written by the first line of the area, after its label.
    run.pendingArt = bitAreaArt(bytes, static_cast<std::uint32_t>(count), elementSize);
  }
  if (run.settings.imageFiles && wholeBands &&
      writeImageArea(run, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(count),
                     elementSize) == 0) {
    writeLine(run);
    return;
  }
  LineRecord &line = run.line;
  for (std::int64_t i = 0; i < count; ++i) {
    line.clear();
    line.mnemonic = "DB";
    line.length = 1;
    line.address = addressOfOffset(run, from + i);
    takeLabel(run);
    const std::uint8_t byte = run.image.data[static_cast<std::size_t>(from + i)];
    line.code[0] = byte;
    std::string bits = "&B";
    for (int bit = 7; bit >= 0; --bit)
      bits.push_back((byte >> bit) & 1 ? '1' : '0');
    line.operand[0] = std::move(bits);
    writeLine(run);
  }
}

} // namespace

void writeDataRange(DisasmContext &run, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(run.image.data.size()) - 1);

  std::int64_t pending = first;
  std::int64_t cur = first;
  while (cur <= last) {
    const std::uint32_t address = addressOfOffset(run, cur);
    const DataArea *area = run.areas.find(address);
    if (area == nullptr) {
      ++cur;
      continue;
    }
    if (pending < cur) {
      writeByteLines(run, pending, cur - 1);
      pending = cur;
    }
    // An area holds the address, so its end lies above it without wrapping; the part is at
    // least one byte and the walk always advances.
    std::int64_t part = static_cast<std::int64_t>(std::uint64_t{area->start} + area->length) -
                        static_cast<std::int64_t>(address);
    part = std::min(part, last - cur + 1);

    switch (area->kind) {
    case DataAreaKind::Words:
      writeWords(run, cur, part);
      break;
    case DataAreaKind::Text:
      writeText(run, cur, part);
      break;
    case DataAreaKind::Bits:
      writeBits(run, cur, part, area->elementSize);
      break;
    case DataAreaKind::Bytes:
    default:
      writeByteLines(run, cur, cur + part - 1);
      break;
    }
    cur += part;
    pending = cur;
  }
  if (pending <= last) writeByteLines(run, pending, last);
}
