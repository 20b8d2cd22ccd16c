#include "app/command_line.h"

int runTool(const std::vector<std::string> &, Platform &) {
  return 1;
}
