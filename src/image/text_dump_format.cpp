#include "image/text_dump_format.h"

#include "app/run_state.h"

int readTextDumpImage(RunState &) {
  return 1;
}
