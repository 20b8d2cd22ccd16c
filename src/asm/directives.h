#pragma once

// The directives of the source: their words and, for each, whether it takes a label and which
// step of the first pass handles it. A new directive is one enumerator, one row and a handler.

#include <cstdint>
#include <span>
#include <string_view>

namespace asmcore {

enum class Directive : std::uint8_t {
  none,
  org,
  start,
  equ,
  db,
  dw,
  dl,
  incbin,
  include,
  ifSection,
  elseSection,
  endifSection,
  area,
  ds,
  align,
  ifdef,
  ifndef,
  macro,
  endm,
  rept,
  endr,
  base,
};

/// The directive a word names, in any letter case.
Directive directiveOf(std::string_view word);

/// What a label before a directive means.
enum class LabelUse : std::uint8_t {
  address, ///< a label at the address the line starts at
  name,    ///< the name the directive defines (EQU, the area words)
  refused, ///< the directive takes no label
};

class Assembler;
struct LineParts;

/// A row of the directive table.
struct DirectiveRow {
  std::string_view word;
  LabelUse label = LabelUse::address;
  /// Handled also inside a skipped IF section (the IF words themselves).
  bool whenSkipping = false;
  void (Assembler::*handler)(const LineParts &) = nullptr;
};

/// The row of a directive; Directive::none gives the row of an instruction line.
const DirectiveRow &directiveRow(Directive directive);
/// Every row, in the order of the enumerators (the first is that of an instruction line).
std::span<const DirectiveRow> directiveRows();

} // namespace asmcore
