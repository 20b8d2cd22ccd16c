#include "disasm/line_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "app/run_state.h"
#include "disasm/opcode_table.h"

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

/// The two hex digits of every byte value.
constexpr auto hexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = {hexDigits[i >> 4], hexDigits[i & 0xF]};
  return pairs;
}();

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

/// The text of one call, written without bounds checks into a buffer that writeLine has sized
/// beforehand for the longest text the record can give. Line ends are written as the output
/// file wants them (CR LF for a text file), so the text goes out unchanged.
class LineText {
public:
  LineText(char *start, bool crlf) : start_(start), end_(start), crlf_(crlf) {}

  void push_back(char c) { *end_++ = c; }
  LineText &operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  void append(const char *text, std::size_t count) {
    std::memcpy(end_, text, count);
    end_ += count;
  }
  void append(std::size_t count, char c) {
    std::memset(end_, c, count);
    end_ += count;
  }
  void newline() {
    if (crlf_) *end_++ = '\r';
    *end_++ = '\n';
  }
  /// Two hex digits of a byte.
  void hex2(std::uint8_t value) { append(hexPairs[value].data(), 2); }
  /// "%04X": four hex digits, more when the value needs them.
  void hex4(std::uint32_t value) {
    if (value > 0xFFFF) {
      hex(value, 4);
      return;
    }
    hex2(static_cast<std::uint8_t>(value >> 8));
    hex2(static_cast<std::uint8_t>(value));
  }
  /// "%0*X": upper-case hex with at least minDigits digits.
  void hex(std::uint32_t value, int minDigits) {
    char digits[8];
    int pos = 8;
    do {
      digits[--pos] = hexDigits[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (pos > 0 && 8 - pos < minDigits)
      digits[--pos] = '0';
    append(digits + pos, static_cast<std::size_t>(8 - pos));
  }
  std::size_t size() const { return static_cast<std::size_t>(end_ - start_); }
  std::string_view view() const { return {start_, size()}; }

private:
  char *start_;
  char *end_;
  bool crlf_;
};

void appendSpaces(LineText &out, std::size_t count) {
  out.append(count, ' ');
}

/// ";%04X: " and "%04X: " share this.
void appendAddress(LineText &out, std::uint32_t address) {
  out.hex4(address);
  out.append(": ", 2);
}

/// The byte, character and cycle columns, shared by the listing prefix and the address comment.
void appendCodeColumns(LineText &out, const LineRecord &line, bool tabs) {
  const std::uint32_t shown = std::min<std::uint32_t>(line.length, 4);
  for (std::uint32_t i = 0; i < shown; ++i)
    out.hex2(line.code[i]);
  if (tabs) {
    out.push_back('\t');
  } else {
    appendSpaces(out, 2 * (4 - shown) + 2);
  }
  out.push_back('"');
  for (std::uint32_t i = 0; i < shown; ++i)
    out.push_back(shownCharacters[line.code[i]]);
  out.push_back('"');
  if (tabs) {
    out.push_back('\t');
  } else if (line.length < 7) {
    appendSpaces(out, 7 - line.length);
  }
  const std::string_view cycles = cycleText(line.cycleIndex);
  out += cycles;
  if (tabs)
    out.push_back('\t');
  else if (cycles.size() < 7)
    appendSpaces(out, 7 - cycles.size());
}

void appendCommentFill(LineText &out, std::size_t width, bool tabs) {
  if (tabs) {
    if (width <= 31) out.append(4 - width / 8, '\t');
  } else if (width <= commentColumn) {
    appendSpaces(out, commentColumn - width);
  }
}

void appendLabelLine(LineText &out, const RunState &run, const std::string_view *comment) {
  const LineRecord &line = run.line;
  const bool tabs = run.settings.useTabs;
  const SourceMode mode = run.settings.sourceMode;

  if (mode == SourceMode::listing) {
    appendAddress(out, line.address);
    if (tabs)
      out += "\t\t\t\t";
    else
      appendSpaces(out, 27);
  }

  const std::size_t textLength = line.label.size() + 1;
  out += line.label;
  out.push_back(':');
  // A label text that overruns its field takes its extra characters from the fill, so that what
  // follows still starts in the usual column; at least one space stays.
  std::size_t fill = labelFill;
  if (tabs) {
    if (textLength < 8) out.push_back('\t');
  } else if (textLength < labelField) {
    appendSpaces(out, labelField - textLength);
  } else if (textLength > labelField) {
    fill = std::max<std::size_t>(1, labelFill - std::min(labelFill, textLength - labelField));
  }

  if (mode == SourceMode::addressed) {
    if (tabs) {
      out += "\t\t\t\t;";
    } else {
      appendSpaces(out, fill);
      out.push_back(';');
    }
    appendAddress(out, line.address);
  }

  if (comment != nullptr && !comment->empty()) {
    if (mode == SourceMode::addressed) {
      if (tabs)
        out += "\t\t\t";
      else
        appendSpaces(out, 19);
      out += ": ";
    } else {
      if (tabs)
        out += "\t\t\t\t";
      else
        appendSpaces(out, fill);
      out += "; ";
    }
    out += *comment;
  }
  out.newline();
}

/// In the address comment of a string line of five or six characters, the characters after the
/// first four go on lines of their own, inside the comment column.
void appendStringContinuation(LineText &out, const LineRecord &line) {
  const std::string &text = line.operand[0];
  if (line.mnemonic != "DB" || text.size() <= 6 || text[0] != '"') return;
  const std::size_t closing = text.size() - 1;
  std::uint32_t address = line.address + 4;
  for (std::size_t k = 5; k < closing; k += 4, address += 4) {
    out.newline();
    out += "\t\t\t\t\t;";
    appendAddress(out, address);
    bool quoted = false;
    for (std::size_t i = k; i < k + 4; ++i) {
      if (!quoted && (i >= text.size() || text[i] == '"')) quoted = true;
      if (quoted)
        out += "  ";
      else
        out.hex2(static_cast<std::uint8_t>(text[i]));
    }
    out += "\t\"";
    for (std::size_t i = k; i < k + 4 && i < text.size() && text[i] != '"'; ++i)
      out.push_back(text[i]);
    out += "\"\t";
  }
}

void appendMainLine(LineText &out, const RunState &run) {
  const LineRecord &line = run.line;
  const bool tabs = run.settings.useTabs;
  const SourceMode mode = run.settings.sourceMode;

  if (mode == SourceMode::listing) {
    appendAddress(out, line.address);
    if (line.length > 0)
      appendCodeColumns(out, line, tabs);
    else if (tabs)
      out += "\t\t\t\t";
    else
      appendSpaces(out, 14);
  }
  if (tabs)
    out.push_back('\t');
  else
    appendSpaces(out, 10);

  // The image line's six-character "INCBIN" runs straight into its first operand.
  std::size_t firstOperand = 0;
  std::size_t width = 8;
  const std::size_t mnemonicStart = out.size();
  out += line.mnemonic;
  if (line.mnemonic.size() == 6) {
    out += line.operand[0];
    width += line.operand[0].size();
    firstOperand = 1;
  }
  const std::size_t mnemonicLength = out.size() - mnemonicStart;
  if (mnemonicLength < 8) {
    if (tabs)
      out.push_back('\t');
    else
      appendSpaces(out, 8 - mnemonicLength);
  }

  for (std::size_t i = firstOperand; i < line.operand.size() && !line.operand[i].empty(); ++i) {
    out += line.operand[i];
    width += line.operand[i].size();
  }

  if (mode == SourceMode::addressed) {
    appendCommentFill(out, width, tabs);
    out.push_back(';');
    appendAddress(out, line.address);
    appendCodeColumns(out, line, tabs);
    if (!line.comment.empty()) {
      out += ": ";
      out += line.comment;
    }
    appendStringContinuation(out, line);
  } else if (!line.comment.empty()) {
    appendCommentFill(out, width, tabs);
    out += "; ";
    out += line.comment;
  }
  out.newline();
}

// commentOf the line's label. The label of a line is nearly always the first label at its
// address, which the value index finds without hashing the name.
const std::string_view *labelCommentOf(const RunState &run) {
  const LineRecord &line = run.line;
  const std::size_t index = run.labels.firstWithValue(line.address);
  if (index != LabelTable::npos) {
    const LabelEntry &entry = run.labels.entries()[index];
    if (entry.name == line.label) return &run.labels.commentOfFirstNamed(entry);
  }
  return commentOf(run, line.label);
}

} // namespace

void writeLine(RunState &run) {
  if (!run.output) return;
  const LineRecord &line = run.line;
  const std::string_view *labelComment = line.label.empty() ? nullptr : labelCommentOf(run);
  // Fixed columns and fills stay well below the slack; the variable texts are counted, and each
  // character of a string operand can take a continuation line of about eight characters.
  std::size_t bound = 512 + 2 * line.label.size() + line.mnemonic.size() + line.comment.size() +
                      9 * line.operand[0].size();
  if (labelComment != nullptr) bound += labelComment->size();
  for (const std::string &operand : line.operand)
    bound += operand.size();
  // The run keeps one buffer for all lines, so a line costs no allocation.
  if (run.lineText.size() < bound) run.lineText.resize(bound);
  ByteStream &stream = *run.output;
  LineText out(run.lineText.data(), stream.translatesLineEnds());
  if (!line.label.empty()) appendLabelLine(out, run, labelComment);
  appendMainLine(out, run);
  stream.writeRaw(out.view().data(), out.size());
}
