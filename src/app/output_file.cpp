#include "app/output_file.h"

#include "app/run_state.h"

bool finishOutput(RunState &run, const std::string &fileName) {
  if (!run.output) return false;
  const bool ok = run.output->close();
  const std::string reason = run.output->writeFailureReason();
  run.output.reset();
  if (ok) return true;
  // The platform has dropped the incomplete file; a file of that name keeps what it held.
  run.say("File Write Error.\n");
  run.platform.reportFailure(fileName, reason);
  return false;
}
