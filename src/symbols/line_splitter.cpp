#include "symbols/line_splitter.h"

#include <array>
#include <cstddef>

#include "disasm/line_record.h"
#include "symbols/messages.h"

namespace {

constexpr std::size_t fieldCount = 4;    // the word and up to three operands
constexpr std::size_t fieldLimit = 32;   // a field reaching this many characters is too long
constexpr std::size_t labelLimit = 16;   // longest label before a colon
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

int splitSymbolLine(std::string_view line, LineRecord &record) {
  record.label.clear();
  for (auto &field : record.operand)
    field.clear();
  record.comment.clear();

  std::size_t current = 0;
  int openParentheses = 0;
  bool labelTaken = false;

  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    std::string &field = record.operand[current];
    switch (c) {
    case '\0':
    case '\n':
      return kOk;
    case ' ':
    case '\t':
      if (current == 0 && !field.empty()) current = 1;
      continue;
    case '#':
    case ';': {
      std::string_view rest = line.substr(i + 1);
      rest = rest.substr(0, rest.find('\0'));
      record.comment.assign(rest.substr(0, commentLimit));
      return kOk;
    }
    case '(':
      ++openParentheses;
      if (current == 0 && !field.empty()) current = 1;
      record.operand[current].push_back(c);
      break;
    case ')':
      field.push_back(c);
      if (openParentheses == 0) return kIllegalParenthesis;
      --openParentheses;
      break;
    case ',':
      if (field.empty()) continue;
      // A fifth field is never opened: the rest of the line is dropped.
      if (current + 1 == fieldCount) return kOk;
      ++current;
      continue;
    case ':':
      if (current != 0) return kIllegalOperand;
      if (labelTaken) return kLabelAlreadyDefined;
      if (field.size() > labelLimit) return kLabelTooLong;
      record.label = field;
      field.clear();
      labelTaken = true;
      continue;
    default: {
      // A run of ordinary characters goes in at once; it can only end the splitting by making
      // the field too long, which the run reaches before any character that acts.
      std::size_t end = i + 1;
      while (end < line.size() && !actsInLine(line[end]))
        ++end;
      if (field.size() + (end - i) >= fieldLimit) {
        field.append(line.data() + i, fieldLimit - field.size());
        return kOperandTooLong;
      }
      field.append(line.data() + i, end - i);
      i = end - 1;
      continue;
    }
    }
    if (record.operand[current].size() >= fieldLimit) return kOperandTooLong;
  }
  return kOk;
}
