#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "platform/real_platform.h"

int main(int argc, char **argv) {
  RealPlatform platform;
  return runAssembler(std::vector<std::string>(argv, argv + argc), platform);
}
