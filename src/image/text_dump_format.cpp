#include "image/text_dump_format.h"

#include <cstdint>

#include "app/run_state.h"
#include "image/text_readers.h"

namespace {

constexpr std::uint32_t addressSpace = 65536;

/// Appends the digit pairs of one token to the image.
bool storeToken(RunState &run, const std::string &token) {
  MemoryImage &image = run.image;
  for (std::size_t pos = 0; pos < token.size(); pos += 2) {
    const auto value = hexFieldValue(token, pos, 2);
    if (!value) {
      run.say("%sIlligal data\n", token.c_str());
      return false;
    }
    if (image.length >= image.capacity) {
      run.say("%s\nBuffer over flow.\n", token.c_str());
      return false;
    }
    image.data[image.length++] = static_cast<std::uint8_t>(*value);
  }
  return true;
}

} // namespace

int readTextDumpImage(RunState &run) {
  if (!run.input) return 1;
  const RunSettings &settings = run.settings;
  MemoryImage &image = run.image;
  if (settings.addressCount == 0) {
    run.say("Address not defined.\n");
    return 1;
  }
  image.start = settings.addresses[0];
  if (settings.addressCount >= 2) image.execute = settings.addresses[1];
  if (image.start >= addressSpace) {
    run.say("Illigal Address. %u\n", image.start);
    return 1;
  }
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
    if (!storeToken(run, token)) return 1;
  }
  image.end = image.start + image.length - 1;
  return 0;
}
