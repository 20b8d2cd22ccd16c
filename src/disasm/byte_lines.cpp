#include "disasm/byte_lines.h"

#include "app/run_state.h"

void writeByteLines(RunState &, std::int64_t, std::int64_t) {}
bool writeDbSource(RunState &) {
  return false;
}
