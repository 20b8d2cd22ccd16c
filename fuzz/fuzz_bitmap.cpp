// 1-bit bitmap input with free geometry, loaded at 0 and near the top of memory.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{
      "in.bmp", "bitmap", true, "bitmap", OpenMode::writeBinary, true, false, {0, 0xFA00}, "/b"};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
