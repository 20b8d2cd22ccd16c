#include "asm/directives.h"

#include <array>
#include <cstdint>
#include <utility>

#include "asm/assembler_core.h"

namespace asmcore {

namespace {

/// The letters of a word of at most eight characters in upper case, packed first letter
/// highest and padded with zero bytes; 0 for an empty or longer word. One integer compare then
/// tells a directive.
constexpr std::uint64_t wordKey(std::string_view word) {
  if (word.empty() || word.size() > 8) return 0;
  std::uint64_t key = 0;
  for (const char letter : word) {
    const char c = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    key = key << 8 | static_cast<unsigned char>(c);
  }
  return key << (8 * (8 - word.size()));
}

// In the order of the enumerators.
constexpr std::array<DirectiveRow, 22> rows{{
    {"", LabelUse::address, false, &Assembler::instructionLine},
    {"ORG", LabelUse::address, false, &Assembler::orgLine},
    {"START", LabelUse::address, false, &Assembler::startLine},
    {"EQU", LabelUse::name, false, &Assembler::equLine},
    {"DB", LabelUse::address, false, &Assembler::dataLine},
    {"DW", LabelUse::address, false, &Assembler::dataLine},
    {"DL", LabelUse::address, false, &Assembler::dataLine},
    {"INCBIN", LabelUse::address, false, &Assembler::incbinLine},
    {"INCLUDE", LabelUse::refused, false, &Assembler::includeLine},
    {"IF", LabelUse::refused, true, &Assembler::conditionalLine},
    {"ELSE", LabelUse::refused, true, &Assembler::conditionalLine},
    {"ENDIF", LabelUse::refused, true, &Assembler::conditionalLine},
    // The symbol file's area lines: SA, SAB, SAS, SAW (and any three letters from SA on).
    {"SA", LabelUse::name, false, &Assembler::areaLine},
    {"DS", LabelUse::address, false, &Assembler::reserveLine},
    {"ALIGN", LabelUse::address, false, &Assembler::alignLine},
    {"IFDEF", LabelUse::refused, true, &Assembler::definedLine},
    {"IFNDEF", LabelUse::refused, true, &Assembler::definedLine},
    {"MACRO", LabelUse::refused, false, &Assembler::macroLine},
    {"ENDM", LabelUse::refused, false, &Assembler::blockEndLine},
    {"REPT", LabelUse::refused, false, &Assembler::reptLine},
    {"ENDR", LabelUse::refused, false, &Assembler::blockEndLine},
    {"BASE", LabelUse::refused, false, &Assembler::baseLine},
}};

constexpr std::size_t areaRow = static_cast<std::size_t>(Directive::area);

/// The packed words of the directives with a word of their own (all but the area words), by
/// row; 0 for the rest.
constexpr std::array<std::uint64_t, rows.size()> wordKeys = [] {
  std::array<std::uint64_t, rows.size()> keys{};
  for (std::size_t i = 1; i < keys.size(); ++i)
    keys[i] = i == areaRow ? 0 : wordKey(rows[i].word);
  return keys;
}();

} // namespace

Directive directiveOf(std::string_view word) {
  // Most words are labels, operands and mnemonics: the length and the first letter turn them
  // away before the word is packed.
  if (word.size() < 2 || word.size() > 7) return Directive::none;
  switch (word[0]) {
  case 'A':
  case 'a':
  case 'B':
  case 'b':
  case 'M':
  case 'm':
  case 'R':
  case 'r':
  case 'D':
  case 'E':
  case 'I':
  case 'O':
  case 'S':
  case 'd':
  case 'e':
  case 'i':
  case 'o':
  case 's':
    break;
  default:
    return Directive::none;
  }
  const std::uint64_t key = wordKey(word);
  for (std::size_t i = 1; i < wordKeys.size(); ++i)
    if (key == wordKeys[i]) return static_cast<Directive>(i);
  // The symbol file's area lines: SA, SAB, SAS, SAW (and any three letters from SA on).
  constexpr std::uint64_t saKey = wordKey("SA");
  constexpr std::uint64_t firstTwoLetters = 0xFFFFull << 48;
  if (word.size() <= 3 && (key & firstTwoLetters) == saKey) return Directive::area;
  return Directive::none;
}

const DirectiveRow &directiveRow(Directive directive) {
  return rows[static_cast<std::size_t>(directive)];
}

std::span<const DirectiveRow> directiveRows() {
  return rows;
}

} // namespace asmcore
