// BASIC loaders: the fuzz input is the program. The interpreter ends within its limits, with an
// error naming a line or with the bytes it poked inside the address space.
#include <string_view>

#include "fuzz_support.h"
#include "image/basic_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  BasicLimits limits;
  limits.steps = 100000;
  const BasicRun run =
      runBasicLoader(std::string_view(reinterpret_cast<const char *>(data), size), limits);
  FUZZ_CHECK(run.ok == run.error.empty());
  FUZZ_CHECK(run.memory.size() == 0x10000);
  FUZZ_CHECK(!run.poked || run.lowest <= run.highest);
  FUZZ_CHECK(run.ok || run.error.find("line") != std::string::npos);
  return 0;
}
