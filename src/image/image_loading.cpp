/*
 * Helpers shared by the readers: takeLoadAddress sets the load and execute addresses from "/adr",
 * and storeHexPairs appends hex digit pairs to the image while adding them to a running sum.
 */
#include "image/image_loading.h"

#include "image/text_readers.h"

bool takeLoadAddress(Console &console, const LoadAddresses &addresses, MemoryImage &image,
                     AddressMessage message) {
  if (addresses.count == 0) {
    console.say("Address not defined.\n");
    return false;
  }
  // Both addresses are stored before the range check, so they stay in the image even when it
  // fails.
  image.start = addresses.values[0];
  if (addresses.count >= 2) image.execute = addresses.values[1];
  if (image.start < addressSpace) return true;
  if (message == AddressMessage::withValue)
    console.say("Illigal Address. %u\n", image.start);
  else
    console.say("Illigal Address\n");
  return false;
}

bool storeHexPairs(Console &console, MemoryImage &image, const std::string &token,
                   std::string_view field, PairMessage message, std::uint32_t &sum) {
  for (std::size_t pos = 0; pos < field.size(); pos += 2) {
    const auto value = hexFieldValue(field, pos, 2);
    if (!value) {
      console.say(message == PairMessage::tokenLine ? "%s\nIlligal data\n" : "%sIlligal data\n",
                  token.c_str());
      return false;
    }
    // The check before each write keeps length within capacity; pairs stored before a failure stay
    // stored and counted in sum.
    if (image.length >= image.capacity) {
      console.say("%s\nBuffer over flow.\n", token.c_str());
      return false;
    }
    image.data[image.length++] = static_cast<std::uint8_t>(*value);
    sum += *value;
  }
  return true;
}
