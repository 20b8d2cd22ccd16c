#include "app/symbol_output.h"

#include "app/input_dispatch.h"
#include "app/run_state.h"
#include "disasm/symbol_file_output.h"
#include "platform/output_file.h"

int writeRunSymbolFile(RunState &run) {
  const std::string name = symbolFileNameFor(run.settings);
  std::string header = std::string(bannerTitle) + bannerRevision + " - SYMBOL FILE OF [";
  header += headerName(run.settings.sourceName);
  header += "]";
  const std::string text = symbolFileText(run.labels.entries(), run.areas.areas(), header);

  run.output = run.platform.open(name, OpenMode::writeText);
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(name, run.platform.failureReason());
    return exitWriteFailed;
  }
  run.output->writeText(text);
  if (!finishOutput(run.platform, run.output, name)) return exitWriteFailed;
  run.say("Symbol File Created.\n");
  return 0;
}
