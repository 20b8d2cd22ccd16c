// Text hex dump input, loaded low and near the top of memory; it has no writer of its own.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{
      "in.txt", "textdump", false, "", OpenMode::writeText, true, false, {0x4000, 0xFFF0}, "/mono"};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
