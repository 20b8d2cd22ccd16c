/*
 * Loads a text hex dump. It first looks at the first non-blank line to decide whether the dump
 * carries addresses, then rewinds. An addressed dump goes to readAddressedDump; otherwise
 * whitespace-separated hex pairs are stored from the load address on.
 */
#include "image/text_dump_format.h"

#include <cstdint>

#include "image/hex_dump_format.h"
#include "image/image_loading.h"
#include "image/text_readers.h"

namespace {

/// True when the first line with text is one of a dump with addresses (xxd, hexdump -C, od).
bool startsAddressedDump(ByteStream &in) {
  std::string line;
  for (;;) {
    const ReadResult result = readLine(in, line);
    // Blank lines are passed over; a stream that ends before any text counts as not addressed.
    if (line.find_first_not_of(" \t") != std::string::npos) return isAddressedDumpLine(line);
    if (result != ReadResult::endCharacter) return false;
  }
}

} // namespace

LoadResult readTextDump(ByteStream &in, Console &console, const LoadAddresses &addresses,
                        MemoryImage &image) {
  const bool addressed = startsAddressedDump(in);
  // The peek consumed input, so reading must start over from the beginning.
  if (!in.seek(0, SeekFrom::begin)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }
  if (addressed) return readAddressedDump(in, console, addresses, image);
  if (!takeLoadAddress(console, addresses, image, AddressMessage::withValue))
    return LoadResult::failed;
  // Room from the start up to addressSpace, so any amount of data fits; length grows as pairs are
  // stored.
  if (!image.allocate(addressSpace - image.start)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  image.length = 0;

  std::string token;
  ReadResult result = ReadResult::endCharacter;
  // The loop runs until a token ends the stream or is too long; the token read last is still
  // stored.
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    std::uint32_t sum = 0;
    if (!storeHexPairs(console, image, token, token, PairMessage::tokenOnly, sum))
      return LoadResult::failed;
  }
  // An empty dump leaves length 0, so end is start - 1.
  image.end = image.start + image.length - 1;
  return LoadResult::loaded;
}
