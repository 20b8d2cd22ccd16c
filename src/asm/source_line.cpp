#include "asm/source_line.h"

#include <array>
#include <cstdint>
#include <memory_resource>

#include "symbols/terms.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  return text.substr(i);
}

// What a character is to the scans of a line; every character of a source goes through one of
// them, so each is a single table lookup.
enum CharKind : std::uint8_t { plainChar, quoteChar, commentChar, commaChar, blankChar };

constexpr std::array<std::uint8_t, 256> kindTable(bool operands) {
  std::array<std::uint8_t, 256> table{};
  table['"'] = quoteChar;
  if (operands) {
    table[','] = commaChar;
    table[' '] = blankChar;
    table['\t'] = blankChar;
  } else {
    table[';'] = commentChar;
    table['#'] = commentChar;
  }
  return table;
}

/// Quotes and comment starts, for cutting a line.
constexpr std::array<std::uint8_t, 256> lineKinds = kindTable(false);
/// Quotes, commas and blanks, for cutting operands.
constexpr std::array<std::uint8_t, 256> operandKinds = kindTable(true);

/// isLabelCharacter as a table: words are scanned a character at a time.
constexpr std::array<bool, 256> labelCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = isLabelCharacter(static_cast<char>(c));
  return table;
}();

std::uint8_t kindOf(const std::array<std::uint8_t, 256> &table, char c) {
  return table[static_cast<unsigned char>(c)];
}

} // namespace

std::string_view describe(LineProblem problem) {
  switch (problem) {
  case LineProblem::none:
    break;
  case LineProblem::unclosedString:
    return "string without its closing quote";
  case LineProblem::controlInString:
    return "control character in a string";
  }
  return {};
}

LineProblem splitSourceLine(std::string_view line, SourceLine &out) {
  // Each part is set on its own: clearing the whole of out first costs more than the cutting.
  out.leadColon = false;
  out.comment = {};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t size = line.size();
  std::size_t i = 0;
  // The two words, the blanks before them and the lead's colon hold no quote and no comment
  // start, so they are read first; the scan for strings and the comment goes on after them.
  const auto word = [&] {
    while (i < size && isBlank(line[i]))
      ++i;
    const std::size_t first = i;
    while (i < size && labelCharacters[static_cast<unsigned char>(line[i])])
      ++i;
    return line.substr(first, i - first);
  };
  // A local label's name starts with a dot.
  while (i < size && isBlank(line[i]))
    ++i;
  const bool dot =
      i + 1 < size && line[i] == '.' && labelCharacters[static_cast<unsigned char>(line[i + 1])];
  if (dot) ++i;
  out.lead = word();
  if (dot) out.lead = line.substr(i - out.lead.size() - 1, out.lead.size() + 1);
  out.leadAtColumn0 = !out.lead.empty() && out.lead.data() == line.data();
  if (!out.lead.empty() && i < size && line[i] == ':') {
    out.leadColon = true;
    ++i;
  }
  const std::size_t restStart = i;
  out.second = word();
  const std::size_t secondEnd = i;

  std::size_t codeEnd = size;
  for (; i < size; ++i) {
    const std::uint8_t kind = kindOf(lineKinds, line[i]);
    if (kind == plainChar) continue;
    if (kind == commentChar) {
      codeEnd = i;
      out.comment = line.substr(i + 1);
      break;
    }
    // A string, up to its closing quote.
    const std::size_t opening = i;
    for (++i;; ++i) {
      if (i == size) {
        out.rest = line.substr(opening);
        return LineProblem::unclosedString;
      }
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == '"') break;
      if (c < 0x20) {
        out.rest = line.substr(i);
        return LineProblem::controlInString;
      }
    }
  }
  out.rest = line.substr(restStart, codeEnd - restStart);
  out.afterSecond = line.substr(secondEnd, codeEnd - secondEnd);
  return LineProblem::none;
}

std::string_view trailingText(std::string_view text) {
  // Most texts have blanks only before and after their operands.
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  const std::string_view inside = text.substr(from, text.find_last_not_of(" \t") - from + 1);
  if (inside.find(' ') == std::string_view::npos && inside.find('\t') == std::string_view::npos)
    return {};
  const auto ends = [](char c) { return isLabelCharacter(c) || c == '"' || c == ')'; };
  const auto starts = [](char c) {
    return isLabelCharacter(c) || c == '$' || c == '&' || c == '"' || c == '(' || c == '.';
  };
  char last = ','; // the last character that is no blank, outside quotes
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) {
      while (i + 1 < text.size() && isBlank(text[i + 1]))
        ++i;
      if (i + 1 < text.size() && ends(last) && starts(text[i + 1])) {
        std::size_t end = i + 1;
        while (end < text.size() && !isBlank(text[end]) && text[end] != ',')
          ++end;
        return text.substr(i + 1, end - i - 1);
      }
      continue;
    }
    if (c == '"') {
      const std::size_t closing = text.find('"', i + 1);
      if (closing == std::string_view::npos) return {};
      i = closing;
    }
    last = c;
  }
  return {};
}

bool OperandStore::append(std::string_view text) {
  text = skipBlanks(text);
  if (text.empty()) return false;
  // Most lines have one operand of plain characters, perhaps with blanks after it.
  std::size_t plainEnd = 0;
  while (plainEnd < text.size() && kindOf(operandKinds, text[plainEnd]) == plainChar)
    ++plainEnd;
  if (skipBlanks(text.substr(plainEnd)).empty()) {
    operands_.push_back(text.substr(0, plainEnd));
    return false;
  }
  // Each operand runs to the next comma outside quotes. Its kept characters are all but the
  // blanks outside quotes; when those blanks only lead or trail, the kept characters are one run
  // of the line and the operand is a view of it.
  const std::size_t end = text.size();
  std::size_t i = 0;
  bool blanksInside = false;
  for (;;) {
    while (i < end && kindOf(operandKinds, text[i]) == blankChar)
      ++i;
    const std::size_t first = i;
    std::size_t last = i; // one past the last kept character
    bool blankBetween = false;
    while (i < end) {
      const std::uint8_t kind = kindOf(operandKinds, text[i]);
      if (kind == plainChar) {
        last = ++i;
      } else if (kind == commaChar) {
        break;
      } else if (kind == blankChar) {
        while (i < end && kindOf(operandKinds, text[i]) == blankChar)
          ++i;
        blankBetween = blankBetween || (i < end && kindOf(operandKinds, text[i]) != commaChar);
      } else {
        // A string is kept whole, blanks and commas too, up to its closing quote or the end.
        const std::size_t closing = text.find('"', i + 1);
        i = closing == std::string_view::npos ? end : closing + 1;
        last = i;
      }
    }
    if (!blankBetween) {
      operands_.push_back(text.substr(first, last - first));
    } else {
      // Rare: blanks inside the operand, as in "LBL + 1"; the copy keeps what remains.
      std::string kept;
      bool inString = false;
      for (const char c : text.substr(first, last - first)) {
        if (c == '"') inString = !inString;
        if (inString || !isBlank(c)) kept.push_back(c);
      }
      operands_.push_back(copies_.emplace_back(std::move(kept)));
      blanksInside = true;
    }
    if (i == end) return blanksInside;
    ++i; // the comma
  }
}

std::vector<std::string> splitOperands(std::string_view text) {
  // The operands of one line: a short list, from the ordinary heap.
  OperandStore store(*std::pmr::new_delete_resource());
  store.append(text);
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < store.size(); ++i)
    operands.emplace_back(store[i]);
  return operands;
}
