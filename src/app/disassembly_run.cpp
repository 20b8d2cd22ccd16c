#include "app/disassembly_run.h"

#include "app/input_dispatch.h"
#include "app/run_state.h"
#include "app/symbol_output.h"
#include "disasm/disassembler.h"
#include "platform/output_file.h"

namespace {

/// Releases the tables and the image at the end of every run.
void cleanup(RunState &run) {
  run.output.reset();
  run.input.reset();
  // The image goes first: freeing its large block makes the heap tidy up the small blocks freed
  // so far, and the tables' many small blocks would make that slower.
  run.image.reset();
  run.areas.clear();
  run.labels.clear();
}

} // namespace

int runDisassembly(RunState &run) {
  int status = 1;
  switch (dispatchInput(run)) {
  case DispatchOutcome::disassemble: {
    Disassembler disassembler(run.platform, run.settings, run.image, run.labels, run.areas);
    status = disassembler.run(run.outputName);
    run.decodeSteps += disassembler.decodeSteps();
    run.crossReferences = disassembler.crossReferences();
  }
    if (status == 0 && run.settings.writeSymbols) status = writeRunSymbolFile(run);
    // The listing is kept, but names or areas from the symbol file may be missing from it.
    if (status == 0 && run.symbolFileFailed) status = 1;
    break;
  case DispatchOutcome::conversionDone:
    status = 0;
    break;
  case DispatchOutcome::failed:
    status = 1;
    break;
  case DispatchOutcome::writeFailed:
    status = exitWriteFailed;
    break;
  }
  cleanup(run);
  return status;
}
