#include "disasm/line_record.h"

void LineRecord::clear() {
  address = 0;
  length = 0;
  cycleIndex = 0;
  code = {};
  kindMark = 0;
  label.clear();
  mnemonic.clear();
  for (auto &text : operand)
    text.clear();
  comment.clear();
}
