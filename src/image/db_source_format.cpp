#include "image/db_source_format.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/format.h"

namespace {

using Form = SourceLayout::Form;

constexpr char hexDigits[] = "0123456789ABCDEF";

/// Column width of a label text in the space layout, and the fill after it.
constexpr std::size_t labelField = 10;
constexpr std::size_t labelFill = 30;
/// Width from the start of the mnemonic column to the comment column, in the space layout.
constexpr std::size_t commentColumn = 30;
/// Bytes of text collected before they go to the stream.
constexpr std::size_t flushSize = std::size_t{1} << 15;

/// Bytes whose high nibble is 0, 1, 8, 9, E or F are control or graphic codes on the pocket
/// computers; they are shown as a space.
char shownCharacter(std::uint8_t byte) {
  const unsigned high = byte >> 4U;
  const bool control = high <= 0x1 || high == 0x8 || high == 0x9 || high >= 0xE;
  return control ? ' ' : static_cast<char>(byte);
}

void hex2(std::string &text, std::uint8_t value) {
  text += hexDigits[value >> 4U];
  text += hexDigits[value & 0xFU];
}

/// "%04X: ".
void address(std::string &text, std::uint32_t value) {
  if (value <= 0xFFFF) {
    hex2(text, static_cast<std::uint8_t>(value >> 8U));
    hex2(text, static_cast<std::uint8_t>(value));
  } else {
    text += formatText("%04X", value);
  }
  text += ": ";
}

/// The byte and character columns and the empty cycle column of a DB line.
void codeColumns(std::string &text, const std::uint8_t *bytes, std::size_t count, bool tabs) {
  for (std::size_t i = 0; i < count; ++i)
    hex2(text, bytes[i]);
  if (tabs)
    text += '\t';
  else
    text.append(2 * (4 - count) + 2, ' ');
  text += '"';
  for (std::size_t i = 0; i < count; ++i)
    text += shownCharacter(bytes[i]);
  text += '"';
  if (tabs)
    text += "\t\t";
  else
    text.append(7 - count + 7, ' ');
}

void labelLine(std::string &text, std::string_view label, std::uint32_t at,
               const SourceLayout &layout) {
  const bool tabs = layout.tabs;
  if (layout.form == Form::listing) {
    address(text, at);
    if (tabs)
      text += "\t\t\t\t";
    else
      text.append(27, ' ');
  }
  const std::size_t textLength = label.size() + 1;
  text += label;
  text += ':';
  // A label text that overruns its field takes its extra characters from the fill, so that what
  // follows still starts in the usual column; at least one space stays.
  std::size_t labelSpace = labelFill;
  if (tabs) {
    if (textLength < 8) text += '\t';
  } else if (textLength < labelField) {
    text.append(labelField - textLength, ' ');
  } else if (textLength > labelField) {
    labelSpace = std::max<std::size_t>(1, labelFill - std::min(labelFill, textLength - labelField));
  }
  if (layout.form == Form::addressed) {
    if (tabs) {
      text += "\t\t\t\t;";
    } else {
      text.append(labelSpace, ' ');
      text += ';';
    }
    address(text, at);
  }
  text += '\n';
}

void byteLine(std::string &text, const std::uint8_t *bytes, std::size_t count, std::uint32_t at,
              const SourceLayout &layout) {
  const bool tabs = layout.tabs;
  if (layout.form == Form::listing) {
    address(text, at);
    codeColumns(text, bytes, count, tabs);
  }
  if (tabs)
    text += "\tDB\t";
  else
    text.append(10, ' ').append("DB").append(6, ' ');
  text += '$';
  hex2(text, bytes[0]);
  for (std::size_t i = 1; i < count; ++i) {
    text += ",$";
    hex2(text, bytes[i]);
  }
  if (layout.form == Form::addressed) {
    const std::size_t width = 8 + 3 + 4 * (count - 1);
    if (tabs) {
      if (width <= 31) text.append(4 - width / 8, '\t');
    } else if (width <= commentColumn) {
      text.append(commentColumn - width, ' ');
    }
    text += ';';
    address(text, at);
    codeColumns(text, bytes, count, tabs);
  }
  text += '\n';
}

} // namespace

void writeDbSource(const MemoryImage &image, const SourceLayout &layout, const LabelLookup *labels,
                   ByteStream &out) {
  out.writeFormatted("ORG\t&H%04X\n", image.start);
  const std::size_t size = std::min<std::size_t>(image.length, image.data.size());
  const auto labelled = [&](std::size_t offset) {
    return labels != nullptr &&
           !labels->labelAt(image.start + static_cast<std::uint32_t>(offset)).empty();
  };
  std::string text;
  text.reserve(flushSize + 256);
  std::size_t p = 0;
  while (p < size) {
    const auto at = image.start + static_cast<std::uint32_t>(p);
    if (labels != nullptr) {
      const std::string_view label = labels->labelAt(at);
      if (!label.empty()) labelLine(text, label, at, layout);
    }
    std::size_t count = 1;
    while (count < 4 && p + count < size && !labelled(p + count))
      ++count;
    byteLine(text, &image.data[p], count, at, layout);
    p += count;
    if (text.size() >= flushSize) {
      out.writeText(text);
      text.clear();
    }
  }
  out.writeText(text);
}
