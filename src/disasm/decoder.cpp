#include "disasm/decoder.h"

#include "app/run_state.h"

int decodeStep(RunState &) {
  return passEnded;
}
