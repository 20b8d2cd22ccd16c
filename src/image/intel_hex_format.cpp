#include "image/intel_hex_format.h"

#include "app/run_state.h"

int readIntelHexImage(RunState &) {
  return 1;
}
bool writeIntelHexImage(RunState &) {
  return false;
}
