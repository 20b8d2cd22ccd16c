#include "disasm/line_writer.h"

#include "app/run_state.h"

void writeLine(RunState &) {}
