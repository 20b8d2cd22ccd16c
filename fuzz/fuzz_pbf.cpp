// PBF input: header line and checksummed data lines.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{"in.pbf", "pbf", true,     "pbf", OpenMode::writeText,
                                       false,    true,  {0x4000}, "/bas"};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
