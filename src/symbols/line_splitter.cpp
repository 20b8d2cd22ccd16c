#include "symbols/line_splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/short_copy.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace {

constexpr std::size_t commentLimit = 80; // longest comment kept

// What a character is to the splitter: one with an action of its own, and one no label name
// may hold. Both are looked up at once for every character of a run.
constexpr std::uint8_t acts = 1;
constexpr std::uint8_t notInLabel = 2;
constexpr std::uint8_t blank = 4;

constexpr std::array<std::uint8_t, 256> characterTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (!isLabelCharacter(static_cast<char>(c))) table[static_cast<std::size_t>(c)] = notInLabel;
  }
  for (const char c : {'\0', '\n', ' ', '\t', '#', ';', '(', ')', ',', ':'})
    table[static_cast<unsigned char>(c)] |= acts;
  table[' '] |= blank;
  table['\t'] |= blank;
  return table;
}();

std::uint8_t characterFlags(char c) {
  return characterTable[static_cast<unsigned char>(c)];
}

// Adds characters to the end of a field: its view grows while they follow on from it in the
// line, and the field moves to its buffer once they do not. The caller keeps the field within
// fieldLimit characters.
[[gnu::always_inline]] inline void append(SymbolLineFields &fields, std::size_t index,
                                          const char *text, std::size_t count,
                                          bool labelCharacters) {
  std::size_t &size = fields.fieldSize[index];
  const char *&data = fields.fieldData[index];
  if (size == 0) {
    fields.fieldOfLabelCharacters[index] = labelCharacters;
    data = text;
    size = count;
    return;
  }
  if (!labelCharacters) fields.fieldOfLabelCharacters[index] = false;
  if (data + size == text) {
    size += count;
    return;
  }
  char *const buffer = fields.fieldText[index].data();
  if (data != buffer) {
    copyShort(buffer, data, size);
    data = buffer;
  }
  copyShort(buffer + size, text, count);
  size += count;
}

// The last blank of the run of blanks at i.
std::size_t lastBlank(std::string_view line, std::size_t i) {
  while (i + 1 < line.size() && (characterFlags(line[i + 1]) & blank) != 0)
    ++i;
  return i;
}

} // namespace

Message splitSymbolLine(std::string_view line, SymbolLineFields &fields) {
  constexpr std::size_t fieldCount = SymbolLineFields::fieldCount;
  constexpr std::size_t fieldLimit = SymbolLineFields::fieldLimit;
  fields.fieldSize.fill(0);
  fields.labelView = {};
  fields.labelOfLabelCharacters = false;
  fields.comment = {};

  std::size_t current = 0;
  int openParentheses = 0;
  bool labelTaken = false;

  // Every field stays below fieldLimit characters until the split ends, so one more character
  // always fits its buffer.
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    std::uint8_t seen = characterFlags(c);
    if ((seen & acts) == 0) {
      // A run of ordinary characters goes in at once. It can only end the splitting by making
      // the field too long, which shows before any character that acts, so the run is followed
      // no further than the room left in the field.
      const std::size_t stop = std::min(line.size(), i + (fieldLimit - fields.fieldSize[current]));
      std::size_t end = i + 1;
      // Four characters a step while none of them acts; a step that meets one ends the run at
      // it. Near the stop, one character at a time.
      bool met = false;
      for (; end + 4 <= stop; end += 4) {
        const std::uint8_t f0 = characterFlags(line[end]);
        const std::uint8_t f1 = characterFlags(line[end + 1]);
        const std::uint8_t f2 = characterFlags(line[end + 2]);
        const std::uint8_t f3 = characterFlags(line[end + 3]);
        if (((f0 | f1 | f2 | f3) & acts) == 0) {
          seen |= f0 | f1 | f2 | f3;
          continue;
        }
        met = true;
        if ((f0 & acts) != 0) break;
        seen |= f0;
        if ((f1 & acts) != 0) {
          end += 1;
          break;
        }
        seen |= f1;
        if ((f2 & acts) != 0) {
          end += 2;
          break;
        }
        seen |= f2;
        end += 3;
        break;
      }
      for (; !met && end < stop; ++end) {
        const std::uint8_t flags = characterFlags(line[end]);
        if ((flags & acts) != 0) break;
        seen |= flags;
      }
      append(fields, current, line.data() + i, end - i, (seen & notInLabel) == 0);
      if (fields.fieldSize[current] >= fieldLimit) return Message::operandTooLong;
      // Short of the limit, the run ended at the end of the line or at a character that acts.
      if (end == line.size()) break;
      i = end;
      c = line[i];
      // Most runs end at a blank; after one, field 0 is not empty, so a blank ends it.
      if ((characterFlags(c) & blank) != 0) {
        if (current == 0) current = 1;
        i = lastBlank(line, i);
        continue;
      }
    }
    switch (c) {
    case '\0':
    case '\n':
      return Message::ok;
    case ' ':
    case '\t':
      if (current == 0 && fields.fieldSize[0] != 0) current = 1;
      i = lastBlank(line, i);
      continue;
    case '#':
    case ';': {
      std::string_view rest = line.substr(i + 1, commentLimit);
      rest = rest.substr(0, rest.find('\0'));
      fields.comment = rest;
      return Message::ok;
    }
    case '(':
      ++openParentheses;
      if (current == 0 && fields.fieldSize[0] != 0) current = 1;
      append(fields, current, line.data() + i, 1, false);
      break;
    case ')':
      append(fields, current, line.data() + i, 1, false);
      if (openParentheses == 0) return Message::illegalParenthesis;
      --openParentheses;
      break;
    case ',':
      if (fields.fieldSize[current] == 0) continue;
      // A fifth field is never opened: the rest of the line is dropped.
      if (current + 1 == fieldCount) return Message::ok;
      ++current;
      continue;
    case ':':
      if (current != 0) return Message::illegalOperand;
      if (labelTaken) return Message::labelAlreadyDefined;
      if (fields.fieldSize[0] > SymbolLineFields::labelLimit) return Message::labelTooLong;
      // Field 0 starts over; a label held in its buffer is moved out of the way first.
      if (fields.fieldData[0] == fields.fieldText[0].data()) {
        std::memcpy(fields.labelText.data(), fields.fieldText[0].data(), fields.fieldSize[0]);
        fields.labelView = {fields.labelText.data(), fields.fieldSize[0]};
      } else {
        fields.labelView = fields.field(0);
      }
      fields.labelOfLabelCharacters = fields.fieldOfLabelCharacters[0];
      fields.fieldSize[0] = 0;
      labelTaken = true;
      continue;
    default:
      break;
    }
    if (fields.fieldSize[current] >= fieldLimit) return Message::operandTooLong;
  }
  return Message::ok;
}
