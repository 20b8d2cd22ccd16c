#include "image/image_loading.h"

#include "app/run_state.h"
#include "image/text_readers.h"

bool takeLoadAddress(RunState &run, AddressMessage message) {
  const RunSettings &settings = run.settings;
  MemoryImage &image = run.image;
  if (settings.addressCount == 0) {
    run.say("Address not defined.\n");
    return false;
  }
  image.start = settings.addresses[0];
  if (settings.addressCount >= 2) image.execute = settings.addresses[1];
  if (image.start < addressSpace) return true;
  if (message == AddressMessage::withValue)
    run.say("Illigal Address. %u\n", image.start);
  else
    run.say("Illigal Address\n");
  return false;
}

bool storeHexPairs(RunState &run, const std::string &token, std::string_view field,
                   PairMessage message, std::uint32_t &sum) {
  MemoryImage &image = run.image;
  for (std::size_t pos = 0; pos < field.size(); pos += 2) {
    const auto value = hexFieldValue(field, pos, 2);
    if (!value) {
      run.say(message == PairMessage::tokenLine ? "%s\nIlligal data\n" : "%sIlligal data\n",
              token.c_str());
      return false;
    }
    if (image.length >= image.capacity) {
      run.say("%s\nBuffer over flow.\n", token.c_str());
      return false;
    }
    image.data[image.length++] = static_cast<std::uint8_t>(*value);
    sum += *value;
  }
  return true;
}
