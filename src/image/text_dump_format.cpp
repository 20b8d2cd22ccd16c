#include "image/text_dump_format.h"

#include <cstdint>

#include "image/image_loading.h"
#include "image/text_readers.h"

int readTextDump(ByteStream &in, Console &console, const LoadAddresses &addresses,
                 MemoryImage &image) {
  if (!takeLoadAddress(console, addresses, image, AddressMessage::withValue)) return 1;
  if (!image.allocate(addressSpace - image.start)) {
    console.say("Output Buffer Not Allocated.\n");
    return 1;
  }
  image.length = 0;

  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    std::uint32_t sum = 0;
    if (!storeHexPairs(console, image, token, token, PairMessage::tokenOnly, sum)) return 1;
  }
  image.end = image.start + image.length - 1;
  return 0;
}
