#include "image/raw_format.h"

#include "app/run_state.h"

int readRawImage(RunState &) {
  return 1;
}
bool writeRawImage(RunState &) {
  return false;
}
