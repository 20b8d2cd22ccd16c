#include "disasm/line_record.h"

void LineRecord::clear() {
  address = 0;
  length = 0;
  cycleIndex = 0;
  code = {};
  kindMark = 0;
  kind = LineKind::code;
  label.clear();
  labelIndex = noLabel;
  labelComment = {};
  mnemonic.clear();
  for (auto &text : operand)
    text.clear();
  target = {};
  comment.clear();
  art = {};
}
