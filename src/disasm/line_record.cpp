/*
 * Resets every field of a LineRecord to its default, so that a producer can refill it.
 */
#include "disasm/line_record.h"

void LineRecord::clear() {
  address = 0;
  length = 0;
  cycleIndex = 0;
  code = {};
  kindMark = 0;
  kind = LineKind::code;
  label = {};
  labelIndex = noLabel;
  labelComment = {};
  mnemonic = {};
  // Operand strings and the comment are cleared in place rather than replaced.
  for (auto &text : operand)
    text.clear();
  target = {};
  comment.clear();
  art = {};
}
