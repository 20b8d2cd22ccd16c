#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/exit_status.h"
#include "platform/real_platform.h"

int main(int argc, char **argv) {
  // Without a console descriptor to fill, any file the run opened could receive console text.
  if (!prepareProcess()) return exitCode(ExitStatus::notWritten);
  RealPlatform platform;
  return exitCode(runAssembler(std::vector<std::string>(argv, argv + argc), platform));
}
