#include "symbols/line_splitter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finds the characters that act, 64 at a time: a bit for each character of a block of the line,
// so that the runs of ordinary characters between them are taken whole.
class ActingScan {
public:
  explicit ActingScan(std::string_view line) : line_(line) { load(0); }

  // Position of the first character at or after from that acts, or the size of the line.
  std::size_t next(std::size_t from) {
    while (from < line_.size()) {
      if (from >= start_ + blockSize) load(from);
      const std::uint64_t ahead = bits_ >> (from - start_);
      if (ahead != 0) return from + static_cast<std::size_t>(std::countr_zero(ahead));
      from = start_ + blockSize;
    }
    return line_.size();
  }

private:
  static constexpr std::size_t blockSize = 64;

  void load(std::size_t from) {
    start_ = from;
    const char *const p = line_.data() + from;
    const std::size_t count = std::min(blockSize, line_.size() - from);
    bits_ = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const auto is = [&](__m128i v, char x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(x)); };
      // "(" and ")", ":" and ";" differ only in the lowest bit.
      const __m128i odd = _mm_or_si128(c, _mm_set1_epi8(1));
      __m128i hit = _mm_or_si128(is(odd, ')'), is(odd, ';'));
      hit = _mm_or_si128(hit, _mm_or_si128(is(c, '\0'), is(c, '\n')));
      hit = _mm_or_si128(hit, _mm_or_si128(is(c, ' '), is(c, '\t')));
      hit = _mm_or_si128(hit, _mm_or_si128(is(c, '#'), is(c, ',')));
      const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
      bits_ |= static_cast<std::uint64_t>(mask) << i;
    }
#endif
    for (; i < count; ++i) {
      if (actsInLine(p[i])) bits_ |= std::uint64_t{1} << i;
    }
  }

  std::string_view line_;
  std::size_t start_ = 0;
  std::uint64_t bits_ = 0;
};

// Adds characters to the end of a field: its view grows while they follow on from it in the
// line, and the field moves to its buffer once they do not. The caller keeps the field within
// fieldLimit characters.
void append(SymbolLineFields &fields, std::size_t index, const char *text, std::size_t count) {
  std::size_t &size = fields.fieldSize[index];
  const char *&data = fields.fieldData[index];
  if (size == 0) {
    data = text;
    size = count;
    return;
  }
  if (data + size == text) {
    size += count;
    return;
  }
  char *const buffer = fields.fieldText[index].data();
  if (data != buffer) {
    std::memcpy(buffer, data, size);
    data = buffer;
  }
  std::memcpy(buffer + size, text, count);
  size += count;
}

} // namespace

int splitSymbolLine(std::string_view line, SymbolLineFields &fields) {
  constexpr std::size_t fieldCount = SymbolLineFields::fieldCount;
  constexpr std::size_t fieldLimit = SymbolLineFields::fieldLimit;
  fields.fieldSize.fill(0);
  fields.labelView = {};
  fields.comment = {};

  std::size_t current = 0;
  int openParentheses = 0;
  bool labelTaken = false;
  ActingScan scan(line);

  // Every field stays below fieldLimit characters until the split ends, so one more character
  // always fits its buffer.
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A run of ordinary characters goes in at once. It can only end the splitting by making the
    // field too long, so no more of it is taken than the room left in the field.
    const std::size_t acting = scan.next(i);
    if (acting != i) {
      const std::size_t room = fieldLimit - fields.fieldSize[current];
      append(fields, current, line.data() + i, std::min(acting - i, room));
      if (fields.fieldSize[current] >= fieldLimit) return kOperandTooLong;
      if (acting == line.size()) break;
      i = acting;
    }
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
      std::string_view rest = line.substr(i + 1, commentLimit);
      rest = rest.substr(0, rest.find('\0'));
      fields.comment = rest;
      return kOk;
    }
    case '(':
      ++openParentheses;
      if (current == 0 && fields.fieldSize[0] != 0) current = 1;
      append(fields, current, line.data() + i, 1);
      break;
    case ')':
      append(fields, current, line.data() + i, 1);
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
      // Field 0 starts over; a label held in its buffer is moved out of the way first.
      if (fields.fieldData[0] == fields.fieldText[0].data()) {
        std::memcpy(fields.labelText.data(), fields.fieldText[0].data(), fields.fieldSize[0]);
        fields.labelView = {fields.labelText.data(), fields.fieldSize[0]};
      } else {
        fields.labelView = fields.field(0);
      }
      fields.fieldSize[0] = 0;
      labelTaken = true;
      continue;
    default:
      break;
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
