#include "app/output_file.h"

#include "app/run_state.h"

bool finishOutput(RunState &run, const std::string &fileName) {
  if (!run.output) return false;
  const bool ok = run.output->close();
  run.output.reset();
  if (ok) return true;
  run.say("File Write Error.\n");
  run.platform.remove(fileName);
  return false;
}
