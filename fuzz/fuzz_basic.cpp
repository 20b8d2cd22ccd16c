// BASIC DATA input, loaded low and near the top of memory.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{
      "in.bas", "basic",          true,  "basic", OpenMode::writeText, true,
      false,    {0x4000, 0xFFF0}, "/pj", true};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
