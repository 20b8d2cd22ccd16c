#include "image/text_dump_format.h"

#include <cstdint>

#include "app/run_state.h"
#include "image/image_loading.h"
#include "image/text_readers.h"

int readTextDumpImage(RunState &run) {
  if (!run.input) return 1;
  MemoryImage &image = run.image;
  if (!takeLoadAddress(run, AddressMessage::withValue)) return 1;
  if (!image.allocate(addressSpace - image.start)) {
    run.say("Output Buffer Not Allocated.\n");
    return 1;
  }
  image.length = 0;

  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(*run.input, token);
    if (token.empty()) continue;
    std::uint32_t sum = 0;
    if (!storeHexPairs(run, token, token, PairMessage::tokenOnly, sum)) return 1;
  }
  image.end = image.start + image.length - 1;
  return 0;
}
