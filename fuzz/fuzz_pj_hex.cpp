// PJ HEX input; the "/adr" value is its execute address.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{"in.hex", "pjhex", true,     "pjhex", OpenMode::writeText,
                                       false,    false,   {0x4000}, "/hex"};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
