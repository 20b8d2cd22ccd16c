#include "image/pj_hex_format.h"

#include "app/run_state.h"

int readPjHexImage(RunState &) {
  return 1;
}
bool writePjHexImage(RunState &) {
  return false;
}
