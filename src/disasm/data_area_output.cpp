#include "disasm/data_area_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/format.h"

namespace {

constexpr std::uint32_t maxStringCharacters = 6;

/// Printable characters that a string operand can hold: no quote, no control codes, and none of
/// the graphic codes 80..9F and E1..FF.
bool isStringByte(std::uint8_t c) {
  const int high = c >> 4;
  return c != '"' && c >= 0x20 && high != 0x8 && high != 0x9 && c <= 0xE0;
}

/// The binary digits of each nibble, high bit first: a byte's "&B" operand is two of them.
constexpr auto nibbleDigits = [] {
  std::array<std::array<char, 4>, 16> digits{};
  for (std::size_t value = 0; value < digits.size(); ++value) {
    for (std::size_t bit = 0; bit < 4; ++bit)
      digits[value][bit] = (value >> (3 - bit)) & 1 ? '1' : '0';
  }
  return digits;
}();

} // namespace

/// A fresh line at the offset, with the label of its address if there is one.
void DataWriter::startLine(std::int64_t offset) {
  line_.clear();
  line_.address = addressOf(offset);
  symbolizer_.labelLine(line_);
}

void DataWriter::writeBytes(std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(image_.data.size()) - 1);

  LineRecord &line = line_;
  std::int64_t p = first;
  while (p <= last) {
    startLine(p);
    line.mnemonic = "DB";
    std::uint8_t byte = image_.data[static_cast<std::size_t>(p)];
    line.code[0] = byte;
    setHexText(line.operand[0], "$", byte, 2);
    line.length = 1;
    ++p;
    for (std::uint32_t j = 1; j < 4; ++j) {
      // The look-ahead comes first, so a label just after the range is marked used as well.
      if (symbolizer_.use(addressOf(p)) != nullptr) break;
      if (p > last) break;
      byte = image_.data[static_cast<std::size_t>(p)];
      line.code[j] = byte;
      setHexText(line.operand[j], ",$", byte, 2);
      line.length = j + 1;
      ++p;
    }
    writer_.write(line);
  }
}

/// One "DW" line a word, high byte first; a single byte left over at the end goes out as "DB".
void DataWriter::writeWords(std::int64_t from, std::int64_t count) {
  LineRecord &line = line_;
  std::int64_t i = 0;
  for (; i + 1 < count; i += 2) {
    line.clear();
    line.mnemonic = "DW";
    line.length = 2;
    line.address = addressOf(from + i);
    symbolizer_.labelLine(line);
    const std::uint8_t high = image_.data[static_cast<std::size_t>(from + i)];
    const std::uint8_t low = image_.data[static_cast<std::size_t>(from + i + 1)];
    line.code[0] = high;
    line.code[1] = low;
    const auto value = static_cast<std::uint32_t>(high * 256 + low);
    symbolizer_.nameWord(line, value);
    writer_.write(line);
  }
  if (i < count) writeBytes(from + i, from + i);
}

/// Writes one string line (started at its first character) and its continuation lines.
void DataWriter::flushString(const std::uint8_t *chars, std::uint32_t count) {
  LineRecord &line = line_;
  std::string &text = line.operand[0];
  text.assign(1, '"');
  text.append(chars, chars + count);
  text.push_back('"');
  line.length = std::min<std::uint32_t>(count, 4);
  std::copy(chars, chars + line.length, line.code.begin());
  line.kind = LineKind::text;
  writer_.write(line);

  line.kind = LineKind::code;
  line.mnemonic = {};
  line.label = {};
  line.labelIndex = LineRecord::noLabel;
  line.labelComment = {};
  for (std::size_t i = 0; i < 3; ++i)
    line.operand[i].clear();
  // A listing shows the characters beyond the first four on lines of their own; source lines
  // have the whole string in the operand already.
  std::uint32_t covered = line.length;
  while (covered < count) {
    line.address += line.length;
    line.length = std::min<std::uint32_t>(4, count - covered);
    if (listing_) {
      line.code = {};
      std::copy(chars + covered, chars + covered + line.length, line.code.begin());
      writer_.write(line);
    }
    covered += line.length;
  }
}

void DataWriter::writeText(std::int64_t from, std::int64_t count) {
  std::uint8_t chars[maxStringCharacters] = {};
  std::uint32_t size = 0;
  std::int64_t waiting = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t q = from + i;
    const std::uint8_t c = image_.data[static_cast<std::size_t>(q)];
    if (!isStringByte(c)) {
      if (size > 0) flushString(chars, size);
      size = 0;
      ++waiting;
      continue;
    }
    if (waiting > 0) {
      writeBytes(q - waiting, q - 1);
      waiting = 0;
    }
    if (size == 0) {
      startLine(q);
      line_.mnemonic = "DB";
    }
    chars[size++] = c;
    // The label that ends the string is named by the next line, so it is marked used now.
    if (symbolizer_.use(addressOf(q + 1)) != nullptr || size == maxStringCharacters) {
      flushString(chars, size);
      size = 0;
    }
  }
  if (waiting > 0) writeBytes(from + count - waiting, from + count - 1);
  if (size > 0) flushString(chars, size);
}

void DataWriter::writeBits(std::int64_t from, std::int64_t count, std::uint32_t elementSize) {
  // A picture holds whole bands of element-size columns; a part that would need a padded last
  // band is written as bytes, so that the source gives back exactly the part.
  const bool wholeBands = elementSize <= 1 || count % elementSize == 0;
  if (page_ != nullptr)
    pagePicture(*page_, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(count),
                elementSize);
  if (textArt_ && count > 0) {
    const std::uint8_t *bytes = &image_.data[static_cast<std::size_t>(from)];
    // Written by the first line of the area, after its label.
    writer_.setPendingArt(bitAreaArt(bytes, static_cast<std::uint32_t>(count), elementSize));
  }
  if (pictures_ != nullptr && wholeBands) {
    startLine(from);
    if (pictures_->write(image_, static_cast<std::uint32_t>(from),
                         static_cast<std::uint32_t>(count), elementSize,
                         line_) == OutputResult::written) {
      writer_.write(line_);
      return;
    }
  }
  LineRecord &line = line_;
  for (std::int64_t i = 0; i < count; ++i) {
    line.clear();
    line.mnemonic = "DB";
    line.length = 1;
    line.address = addressOf(from + i);
    symbolizer_.labelLine(line);
    const std::uint8_t byte = image_.data[static_cast<std::size_t>(from + i)];
    line.code[0] = byte;
    std::array<char, 10> bits{'&', 'B'};
    std::memcpy(bits.data() + 2, nibbleDigits[byte >> 4].data(), 4);
    std::memcpy(bits.data() + 6, nibbleDigits[byte & 0xF].data(), 4);
    line.operand[0].assign(bits.data(), bits.size());
    writer_.write(line);
  }
}

void DataWriter::writeRange(std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(image_.data.size()) - 1);

  std::int64_t pending = first;
  std::int64_t cur = first;
  while (cur <= last) {
    const std::uint32_t address = addressOf(cur);
    const DataArea *area = areas_.find(address);
    if (area == nullptr) {
      ++cur;
      continue;
    }
    if (pending < cur) {
      writeBytes(pending, cur - 1);
      pending = cur;
    }
    // An area holds the address, so its end lies above it without wrapping; the part is at
    // least one byte and the walk always advances.
    std::int64_t part = static_cast<std::int64_t>(std::uint64_t{area->start} + area->length) -
                        static_cast<std::int64_t>(address);
    part = std::min(part, last - cur + 1);

    switch (area->kind) {
    case DataAreaKind::Words:
      writeWords(cur, part);
      break;
    case DataAreaKind::Text:
      writeText(cur, part);
      break;
    case DataAreaKind::Bits:
      writeBits(cur, part, area->elementSize);
      break;
    case DataAreaKind::Bytes:
    default:
      writeBytes(cur, cur + part - 1);
      break;
    }
    cur += part;
    pending = cur;
  }
  if (pending <= last) writeBytes(pending, last);
}
