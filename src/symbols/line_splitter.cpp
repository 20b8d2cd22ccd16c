#include "symbols/line_splitter.h"

#include "disasm/line_record.h"

int splitSymbolLine(std::string_view, LineRecord &) {
  return 0;
}
