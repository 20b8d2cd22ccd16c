// Raw binary input: the fuzz input is the file, loaded low and near the top of memory.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{
      "in.bin", "raw", true, "raw", OpenMode::writeBinary, true, false, {0x4000, 0xFFF0}, "/db"};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
