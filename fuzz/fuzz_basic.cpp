// BASIC DATA input, loaded low and near the top of memory.
#include "fuzz_support.h"
#include "image/basic_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const fuzz::FormatCase format{"in.bas",
                                       readBasicImage,
                                       writeBasicImage,
                                       ConversionKind::basic,
                                       OpenMode::writeText,
                                       true,
                                       false,
                                       {0x4000, 0xFFF0},
                                       "/pj",
                                       true};
  fuzz::fuzzFormat(format, data, size);
  return 0;
}
