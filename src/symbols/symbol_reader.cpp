#include "symbols/symbol_reader.h"

#include "app/run_state.h"

int readSymbolFile(RunState &) {
  return 1;
}
