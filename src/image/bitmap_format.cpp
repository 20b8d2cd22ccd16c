#include "image/bitmap_format.h"

#include "app/run_state.h"

int readBitmapImage(RunState &) {
  return 1;
}
bool writeBitmapImage(RunState &) {
  return false;
}
std::array<std::uint8_t, 62> bitmapHeader(std::uint32_t, std::uint32_t, std::uint32_t) {
  return {};
}
