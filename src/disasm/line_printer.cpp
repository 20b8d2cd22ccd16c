#include "disasm/line_printer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "cpu/opcode_table.h"
#include "platform/format.h"
#include "platform/short_copy.h"

namespace {

/// Bytes whose high nibble is 0, 1, 8, 9, E or F are control or graphic codes on the pocket
/// computers; they are shown as a space.
constexpr auto shownCharacters = [] {
  std::array<char, 256> shown{};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::size_t high = i >> 4;
    const bool control = high <= 0x1 || high == 0x8 || high == 0x9 || high >= 0xE;
    shown[i] = control ? ' ' : static_cast<char>(i);
  }
  return shown;
}();

/// Column width of a label text in the space layout, and the fill after it.
constexpr std::size_t labelField = 10;
constexpr std::size_t labelFill = 30;

/// Width from the start of the mnemonic column to the comment column, in the space layout.
constexpr std::size_t commentColumn = 30;

// The line is written through a plain cursor, without bounds checks, into room that the caller
// has sized with printedSizeBound for the longest text the record can give. Each helper returns the
// cursor after what it wrote; a local cursor lets the compiler keep it in a register. Line ends
// are written as the output file wants them, so the text goes out unchanged.

char *put(char *p, const char *text, std::size_t count) {
  return copyShort(p, text, count);
}

char *put(char *p, std::string_view text) {
  return put(p, text.data(), text.size());
}

char *put(char *p, char c) {
  *p = c;
  return p + 1;
}

char *fill(char *p, std::size_t count, char c) {
  std::memset(p, c, count);
  return p + count;
}

char *spaces(char *p, std::size_t count) {
  return fill(p, count, ' ');
}

/// CR LF for a text file, else "\n".
char *newline(char *p, bool crlf) {
  if (crlf) *p++ = '\r';
  *p = '\n';
  return p + 1;
}

char *hex2(char *p, std::uint8_t value) {
  std::memcpy(p, hexPairs[value].data(), 2);
  return p + 2;
}

/// ";%04X: " and "%04X: " share this.
char *address(char *p, std::uint32_t value) {
  p = putHex4(p, value);
  return put(p, ": ", 2);
}

/// The cycle texts in blocks of eight bytes beside their lengths, so that a line copies its text
/// as one fixed block.
struct CycleColumn {
  static constexpr std::size_t width = 8;
  static constexpr std::uint32_t count = 32;
  std::array<std::array<char, width>, count> text{};
  std::array<std::uint8_t, count> size{};
};

CycleColumn makeCycleColumn() {
  CycleColumn table;
  for (std::uint32_t i = 0; i < CycleColumn::count; ++i) {
    const std::string_view text = cycleText(i).substr(0, CycleColumn::width);
    std::copy(text.begin(), text.end(), table.text[i].begin());
    table.size[i] = static_cast<std::uint8_t>(text.size());
  }
  return table;
}

// Built before main from the opcode table's constant texts, so a line reads it without the
// check a function-local table would cost.
const CycleColumn cycleColumn = makeCycleColumn();

/// The byte, character and cycle columns, shared by the listing prefix and the address comment.
/// Each column is written in full width and the cursor moves past the part the line shows; what
/// lies beyond is written over by what follows, within the room the line was given.
char *codeColumns(char *p, const LineRecord &line, bool tabs) {
  const std::uint32_t shown = std::min<std::uint32_t>(line.length, 4);
  const std::array<std::uint8_t, 4> code = line.code;
  for (std::uint32_t i = 0; i < 4; ++i)
    hex2(p + 2 * i, code[i]);
  p += 2 * shown;
  p = tabs ? put(p, '\t') : spaces(p, 2 * (4 - shown) + 2);
  *p++ = '"';
  for (std::uint32_t i = 0; i < 4; ++i)
    p[i] = shownCharacters[code[i]];
  p += shown;
  *p++ = '"';
  if (tabs)
    *p++ = '\t';
  else if (line.length < 7)
    p = spaces(p, 7 - line.length);
  const CycleColumn &cycles = cycleColumn;
  const std::uint32_t index = line.cycleIndex < CycleColumn::count ? line.cycleIndex : 0;
  const std::size_t cyclesSize = cycles.size[index];
  p = put(p, cycles.text[index].data(), CycleColumn::width) - CycleColumn::width + cyclesSize;
  if (tabs)
    *p++ = '\t';
  else if (cyclesSize < 7)
    p = spaces(p, 7 - cyclesSize);
  return p;
}

char *commentFill(char *p, std::size_t width, bool tabs) {
  if (tabs) {
    if (width <= 31) p = fill(p, 4 - width / 8, '\t');
  } else if (width <= commentColumn) {
    p = spaces(p, commentColumn - width);
  }
  return p;
}

/// Notes where the parts go when a caller asked for them.
struct Marker {
  const char *base;
  PrintedParts *parts;
  std::size_t at(const char *p) const { return static_cast<std::size_t>(p - base); }
  void mark(PrintedParts::Part PrintedParts::*part, const char *begin, const char *end) const {
    if (parts != nullptr) parts->*part = {at(begin), at(end)};
  }
};

char *labelLine(char *p, const LineRecord &line, const LineLayout &layout, const Marker &marker) {
  const bool tabs = layout.tabs;
  const SourceMode mode = layout.mode;

  if (mode == SourceMode::listing) {
    p = address(p, line.address);
    p = tabs ? put(p, "\t\t\t\t", 4) : spaces(p, 27);
  }

  const std::size_t textLength = line.label.size() + 1;
  const char *const name = p;
  p = put(p, line.label);
  marker.mark(&PrintedParts::labelName, name, p);
  *p++ = ':';
  // A label text that overruns its field takes its extra characters from the fill, so that what
  // follows still starts in the usual column; at least one space stays.
  std::size_t labelSpace = labelFill;
  if (tabs) {
    if (textLength < 8) *p++ = '\t';
  } else if (textLength < labelField) {
    p = spaces(p, labelField - textLength);
  } else if (textLength > labelField) {
    labelSpace = std::max<std::size_t>(1, labelFill - std::min(labelFill, textLength - labelField));
  }

  if (mode == SourceMode::addressed) {
    if (tabs) {
      p = put(p, "\t\t\t\t;", 5);
    } else {
      p = spaces(p, labelSpace);
      *p++ = ';';
    }
    p = address(p, line.address);
  }

  if (const std::string_view comment = line.labelComment; !comment.empty()) {
    if (mode == SourceMode::addressed) {
      p = tabs ? put(p, "\t\t\t", 3) : spaces(p, 19);
      p = put(p, ": ", 2);
    } else {
      p = tabs ? put(p, "\t\t\t\t", 4) : spaces(p, labelSpace);
      p = put(p, "; ", 2);
    }
    const char *const commentStart = p;
    p = put(p, comment);
    marker.mark(&PrintedParts::labelComment, commentStart, p);
  }
  marker.mark(&PrintedParts::labelLine, marker.base, p);
  return newline(p, layout.crlf);
}

/// "/art": the picture's rows as comment lines.
char *artLines(char *p, const LineRecord &line, bool crlf) {
  for (const std::string &row : line.art) {
    *p++ = ';';
    p = put(p, row);
    p = newline(p, crlf);
  }
  return p;
}

/// In the address comment of a string line of five or six characters, the characters after the
/// first four go on lines of their own, inside the comment column.
char *stringContinuation(char *p, const LineRecord &line, bool crlf) {
  const std::string &text = line.operand[0];
  if (line.kind != LineKind::text || text.size() <= 6) return p;
  const std::size_t closing = text.size() - 1;
  std::uint32_t at = line.address + 4;
  for (std::size_t k = 5; k < closing; k += 4, at += 4) {
    p = newline(p, crlf);
    p = put(p, "\t\t\t\t\t;", 6);
    p = address(p, at);
    bool quoted = false;
    for (std::size_t i = k; i < k + 4; ++i) {
      if (!quoted && (i >= text.size() || text[i] == '"')) quoted = true;
      p = quoted ? put(p, "  ", 2) : hex2(p, static_cast<std::uint8_t>(text[i]));
    }
    p = put(p, "\t\"", 2);
    for (std::size_t i = k; i < k + 4 && i < text.size() && text[i] != '"'; ++i)
      *p++ = text[i];
    p = put(p, "\"\t", 2);
  }
  return p;
}

char *mainLine(char *p, const LineRecord &line, const LineLayout &layout, const Marker &marker) {
  const bool tabs = layout.tabs;
  const SourceMode mode = layout.mode;

  if (mode == SourceMode::listing) {
    p = address(p, line.address);
    if (line.length > 0)
      p = codeColumns(p, line, tabs);
    else
      p = tabs ? put(p, "\t\t\t\t", 4) : spaces(p, 14);
  }
  p = tabs ? put(p, '\t') : spaces(p, 10);

  // The image line's "INCBIN" runs straight into its first operand.
  std::size_t firstOperand = 0;
  std::size_t width = 8;
  std::size_t mnemonicLength = line.mnemonic.size();
  p = put(p, line.mnemonic);
  if (line.kind == LineKind::image) {
    p = put(p, line.operand[0]);
    width += line.operand[0].size();
    mnemonicLength += line.operand[0].size();
    firstOperand = 1;
  }
  if (mnemonicLength < 8) p = tabs ? put(p, '\t') : spaces(p, 8 - mnemonicLength);

  for (std::size_t i = firstOperand; i < line.operand.size() && !line.operand[i].empty(); ++i) {
    if (marker.parts != nullptr)
      marker.parts->operand[i] = {marker.at(p), marker.at(p) + line.operand[i].size()};
    p = put(p, line.operand[i]);
    width += line.operand[i].size();
  }

  if (mode == SourceMode::addressed) {
    p = commentFill(p, width, tabs);
    *p++ = ';';
    p = address(p, line.address);
    p = codeColumns(p, line, tabs);
    if (!line.comment.empty()) {
      p = put(p, ": ", 2);
      marker.mark(&PrintedParts::comment, p, p + line.comment.size());
      p = put(p, line.comment);
    }
    p = stringContinuation(p, line, layout.crlf);
  } else if (!line.comment.empty()) {
    p = commentFill(p, width, tabs);
    p = put(p, "; ", 2);
    marker.mark(&PrintedParts::comment, p, p + line.comment.size());
    p = put(p, line.comment);
  }
  return newline(p, layout.crlf);
}

} // namespace

char *printLine(const LineRecord &line, const LineLayout &layout, char *out, PrintedParts *parts) {
  if (parts != nullptr) *parts = {};
  const Marker marker{out, parts};
  char *p = out;
  if (!line.label.empty()) p = labelLine(p, line, layout, marker);
  if (parts != nullptr) parts->mainLine = marker.at(p);
  p = artLines(p, line, layout.crlf);
  return mainLine(p, line, layout, marker);
}

void printLine(const LineRecord &line, const LineLayout &layout, std::string &out) {
  const std::size_t used = out.size();
  out.resize(used + printedSizeBound(line));
  char *const end = printLine(line, layout, out.data() + used);
  out.resize(static_cast<std::size_t>(end - out.data()));
}
