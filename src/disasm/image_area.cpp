#include "disasm/image_area.h"

#include "app/run_state.h"

int writeImageArea(RunState &, std::uint32_t, std::uint32_t, std::uint32_t) {
  return 1;
}
