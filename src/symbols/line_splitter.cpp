#include "symbols/line_splitter.h"

#include <algorithm>
#include <cstring>

#include "disasm/line_record.h"
#include "symbols/messages.h"

namespace {

constexpr std::size_t commentLimit = 80; // longest comment kept

// Characters with an action of their own in the table of the splitter.
constexpr std::array<bool, 256> actionTable = [] {
  std::array<bool, 256> table{};
  for (const char c : {'\0', '\n', ' ', '\t', '#', ';', '(', ')', ',', ':'})
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool actsInLine(char c) {
  return actionTable[static_cast<unsigned char>(c)];
}

} // namespace

int splitSymbolLine(std::string_view line, SymbolLineFields &fields) {
  constexpr std::size_t fieldCount = SymbolLineFields::fieldCount;
  constexpr std::size_t fieldLimit = SymbolLineFields::fieldLimit;
  fields.fieldSize.fill(0);
  fields.labelSize = 0;
  fields.comment = {};

  std::size_t current = 0;
  int openParentheses = 0;
  bool labelTaken = false;

  // Every field stays below fieldLimit characters until the split ends, so one more character
  // always fits its buffer.
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    switch (c) {
    case '\0':
    case '\n':
      return kOk;
    case ' ':
    case '\t':
      if (current == 0 && fields.fieldSize[0] != 0) current = 1;
      continue;
    case '#':
    case ';': {
      std::string_view rest = line.substr(i + 1);
      rest = rest.substr(0, rest.find('\0'));
      fields.comment = rest.substr(0, commentLimit);
      return kOk;
    }
    case '(':
      ++openParentheses;
      if (current == 0 && fields.fieldSize[0] != 0) current = 1;
      fields.fieldText[current][fields.fieldSize[current]++] = c;
      break;
    case ')':
      fields.fieldText[current][fields.fieldSize[current]++] = c;
      if (openParentheses == 0) return kIllegalParenthesis;
      --openParentheses;
      break;
    case ',':
      if (fields.fieldSize[current] == 0) continue;
      // A fifth field is never opened: the rest of the line is dropped.
      if (current + 1 == fieldCount) return kOk;
      ++current;
      continue;
    case ':':
      if (current != 0) return kIllegalOperand;
      if (labelTaken) return kLabelAlreadyDefined;
      if (fields.fieldSize[0] > SymbolLineFields::labelLimit) return kLabelTooLong;
      std::memcpy(fields.labelText.data(), fields.fieldText[0].data(), fields.fieldSize[0]);
      fields.labelSize = fields.fieldSize[0];
      fields.fieldSize[0] = 0;
      labelTaken = true;
      continue;
    default: {
      // A run of ordinary characters goes in at once. It can only end the splitting by making
      // the field too long, which shows before any character that acts, so the run is followed
      // no further than the room left in the field.
      std::size_t &size = fields.fieldSize[current];
      char *const out = fields.fieldText[current].data() + size;
      const std::size_t stop = std::min(line.size(), i + (fieldLimit - size));
      std::size_t end = i;
      do {
        out[end - i] = line[end];
        ++end;
      } while (end < stop && !actsInLine(line[end]));
      size += end - i;
      if (size >= fieldLimit) return kOperandTooLong;
      i = end - 1;
      continue;
    }
    }
    if (fields.fieldSize[current] >= fieldLimit) return kOperandTooLong;
  }
  return kOk;
}

int splitSymbolLine(std::string_view line, LineRecord &record) {
  SymbolLineFields fields;
  const int status = splitSymbolLine(line, fields);
  record.label.assign(fields.label());
  for (std::size_t i = 0; i < SymbolLineFields::fieldCount; ++i)
    record.operand[i].assign(fields.field(i));
  record.comment.assign(fields.comment);
  return status;
}
