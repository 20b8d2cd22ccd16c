#include "image/basic_format.h"

#include "app/run_state.h"

int readBasicImage(RunState &) {
  return 1;
}
bool writeBasicImage(RunState &) {
  return false;
}
