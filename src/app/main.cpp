#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/real_platform.h"

int main(int argc, char **argv) {
  RealPlatform platform;
  return runTool(std::vector<std::string>(argv, argv + argc), platform);
}
