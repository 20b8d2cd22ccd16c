#include "disasm/data_area_output.h"

#include "app/run_state.h"

void writeDataRange(RunState &, std::int64_t, std::int64_t) {}
