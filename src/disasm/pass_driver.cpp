#include "disasm/pass_driver.h"

#include "app/input_dispatch.h"
#include "app/output_file.h"
#include "app/run_state.h"

namespace {

void releaseTables(RunState &run) {
  run.areas.clear();
  run.labels.clear();
  run.image.reset();
}

} // namespace

int runDisassembly(RunState &run) {
  const DispatchOutcome outcome = dispatchInput(run);
  releaseTables(run);
  switch (outcome) {
  case DispatchOutcome::conversionDone:
    return 0;
  case DispatchOutcome::failed:
    return 1;
  case DispatchOutcome::writeFailed:
    return exitWriteFailed;
  case DispatchOutcome::disassemble:
    // The analysis and output passes are not part of this build yet.
    return 1;
  }
  return 1;
}
