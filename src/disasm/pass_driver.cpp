#include "disasm/pass_driver.h"

#include "app/run_state.h"

int runDisassembly(RunState &) {
  return 1;
}
