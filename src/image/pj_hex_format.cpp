/*
 * Reads and writes a hex text format whose lines each hold a four-digit hex address, the data
 * bytes as hex pairs and a two-digit checksum equal to the byte sum modulo 256. writePjHex emits
 * lines of eight bytes starting at image.start. readPjHex passes each non-empty input token to
 * PjHexReader. The reader's first line fixes image.start, and each later line must begin where the
 * previous one ended, so the loaded bytes form one unbroken run.
 */
#include "image/pj_hex_format.h"

#include <cstdint>
#include <string_view>

#include "image/image_loading.h"
#include "image/text_readers.h"
#include "platform/format.h"

namespace {

// Bytes per written line; each line's address is the previous line's address plus this.
constexpr std::uint32_t bytesPerLine = 8;
/// Address (4 characters) and checksum (2 characters) leave no room for less.
constexpr std::size_t shortestLine = 6;

bool isSeparator(char c) {
  return c == ':' || c == ',';
}

/// Where the reader stands between lines: the address the next line must start at.
struct PjHexReader {
  Console &console;
  MemoryImage &image;
  bool started = false;
  // Address the next data byte belongs at; any line starting anywhere else is rejected.
  std::uint32_t expectedAddress = 0;

  bool fail(const std::string &token, const char *message) {
    console.say("%s\n%s", token.c_str(), message);
    return false;
  }

  bool readLine(const std::string &token) {
    const auto address = hexFieldValue(token, 0, 4);
    if (!address) return fail(token, "Illigal Address\n");
    if (!started) {
      started = true;
      image.start = *address;
      expectedAddress = *address;
      // The total length is not known in advance, so the buffer reaches from the first address to
      // the top of the address space.
      if (!image.allocate(addressSpace - image.start)) {
        console.say("Output Buffer Not Allocated.\n");
        return false;
      }
    }
    if (*address != expectedAddress) {
      console.say("%s\nIlligal Address %x %x\n", token.c_str(), expectedAddress, *address);
      return false;
    }

    // The data field lies between the address and the checksum, each optionally set off by
    // one ":" or ","; a line too short to hold both around it is not a line of this format.
    const std::size_t n = token.size();
    if (n < shortestLine) return fail(token, "Illigal data\n");
    const auto checksum = hexFieldValue(token, n - 2, 2);
    if (!checksum) return fail(token, "Illigal data\n");
    // e.g. "1000:0102:03" (n = 12): the checksum is "03", first = 5, afterLast = 9, so the field
    // is "0102".
    const std::size_t first = isSeparator(token[4]) ? 5 : 4;
    const std::size_t afterLast = isSeparator(token[n - 3]) ? n - 3 : n - 2;
    if (afterLast < first) return fail(token, "Illigal data\n");
    const std::string_view field = std::string_view(token).substr(first, afterLast - first);

    std::uint32_t sum = 0;
    for (std::size_t pos = 0; pos < field.size(); pos += 2) {
      const auto value = hexFieldValue(field, pos, 2);
      if (!value) return fail(token, "Illigal data\n");
      // Checked for every byte, so a line running past the top of the address space stops before
      // its index leaves the buffer.
      if (expectedAddress >= addressSpace) return fail(token, "Buffer over flow.\n");
      image.data[image.length++] = static_cast<std::uint8_t>(*value);
      ++expectedAddress;
      sum += *value;
    }
    // For the example above, 0x01 + 0x02 = 3 matches the checksum 03.
    if (sum % 256 != *checksum) {
      console.say("%s\nSum Error. %d %x %x\n", token.c_str(), static_cast<int>(field.size()), sum,
                  *checksum);
      return false;
    }
    return true;
  }
};

} // namespace

void writePjHex(const MemoryImage &image, ByteStream &out) {
  std::uint32_t address = image.start;
  std::string line;
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < image.length; ++i) {
    if (count == 0) line = formatText("%04X ", address);
    appendHex(line, image.data[i], 2);
    sum += image.data[i];
    if (++count == bytesPerLine) {
      out.writeText(line + formatText(":%02X\n", sum % 256));
      address += bytesPerLine;
      count = sum = 0;
    }
  }
  // A final partial line still gets its own checksum; an empty image writes nothing.
  if (count != 0) out.writeText(line + formatText(":%02X\n", sum % 256));
}

LoadResult readPjHex(ByteStream &in, Console &console, const LoadAddresses &addresses,
                     MemoryImage &image) {
  if (addresses.count >= 1) image.execute = addresses.values[0];
  image.length = 0;

  PjHexReader reader{console, image};
  std::string token;
  ReadResult result = ReadResult::endCharacter;
  // The token read together with the end of input is still handled before the loop stops.
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    if (!reader.readLine(token)) return LoadResult::failed;
  }
  image.end = image.start + image.length - 1;
  return LoadResult::loaded;
}
