#include "image/pbf_format.h"

#include "app/run_state.h"

int readPbfImage(RunState &) {
  return 1;
}
bool writePbfImage(RunState &) {
  return false;
}
std::string imageName(const RunState &) {
  return {};
}
