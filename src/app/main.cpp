#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/output_file.h"
#include "platform/real_platform.h"

int main(int argc, char **argv) {
  // Without a console descriptor to fill, any file the run opened could receive console text.
  if (!prepareProcess()) return exitWriteFailed;
  RealPlatform platform;
  return runTool(std::vector<std::string>(argv, argv + argc), platform);
}
