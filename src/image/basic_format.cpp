#include "image/basic_format.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "image/image_loading.h"
#include "image/pbf_format.h"
#include "image/poke_loader.h"
#include "image/text_readers.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t bytesPerLine = 8;
constexpr int headerLineNumber = 999;
constexpr int firstDataLineNumber = 1000;
constexpr std::string_view keyword = "DATA";

/// The hex checksum at the start of text, any number of digits; none without a leading digit.
/// Saturates, so a long run of digits cannot wrap round onto a matching value.
std::optional<std::uint32_t> expectedChecksum(std::string_view text) {
  if (text.empty() || hexDigitValue(text.front()) < 0) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) break;
    value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit),
                                    std::numeric_limits<std::uint32_t>::max());
  }
  return static_cast<std::uint32_t>(value);
}

/// True when text ends with count fields of ",&H" and at least one hex digit. This is how the
/// header line written by this tool ends (name, start, end and execute address), and no data
/// line can end like that, since "&" is not a hex digit.
bool endsWithAddressFields(std::string_view text, int count) {
  std::size_t end = text.size();
  for (int field = 0; field < count; ++field) {
    std::size_t digits = end;
    while (digits > 0 && hexDigitValue(text[digits - 1]) >= 0)
      --digits;
    if (digits == end || digits < 3) return false;
    const std::string_view prefix = text.substr(digits - 3, 3);
    if (prefix[0] != ',' || prefix[1] != '&' || (prefix[2] != 'H' && prefix[2] != 'h'))
      return false;
    end = digits - 3;
  }
  return true;
}

/// The text behind "DATA" in a token, when "DATA" is followed by at least one character; the
/// line number before it is ignored.
std::optional<std::string_view> dataBody(const std::string &token) {
  if (token.size() <= keyword.size()) return std::nullopt;
  const std::size_t at = token.find(keyword);
  if (at == std::string::npos || at + keyword.size() >= token.size()) return std::nullopt;
  return std::string_view(token).substr(at + keyword.size());
}

/// The value of the "&H" field that ends text, and text without it; the field was checked by
/// endsWithAddressFields. Saturates like the checksum.
std::uint32_t takeLastAddressField(std::string_view &text) {
  std::size_t digits = text.size();
  while (digits > 0 && hexDigitValue(text[digits - 1]) >= 0)
    --digits;
  std::uint64_t value = 0;
  for (std::size_t i = digits; i < text.size(); ++i)
    value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(hexDigitValue(text[i])),
                                    std::numeric_limits<std::uint32_t>::max());
  text = text.substr(0, digits - 3);
  return static_cast<std::uint32_t>(value);
}

/// Start and execute address of a header line written by this tool.
struct HeaderAddresses {
  std::uint32_t start = 0;
  std::uint32_t execute = 0;
};

HeaderAddresses headerAddresses(std::string_view body) {
  HeaderAddresses header;
  header.execute = takeLastAddressField(body);
  takeLastAddressField(body); // the end follows from the data lines
  header.start = takeLastAddressField(body);
  return header;
}

/// What a first look at a file without "/adr" addresses finds.
struct FirstLook {
  std::optional<HeaderAddresses> header; ///< the first header line's
  bool dataLines = false;
  bool pokes = false;
  bool reads = false;
};

/// True when a token may hold the word (of four capitals, written in any case).
bool mentions(const std::string &token, std::string_view word) {
  for (std::size_t i = 0; i + 4 <= token.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < 4 && same; ++k)
      same = (token[i + k] & ~0x20) == word[k];
    if (same) return true;
  }
  return false;
}

bool mentionsPoke(const std::string &token) {
  return mentions(token, "POKE");
}

FirstLook lookAtFile(ByteStream &in) {
  FirstLook look;
  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    if (mentionsPoke(token)) look.pokes = true;
    if (mentions(token, "READ")) look.reads = true;
    const auto body = dataBody(token);
    if (!body) continue;
    if (!endsWithAddressFields(*body, 3))
      look.dataLines = true;
    else if (!look.header)
      look.header = headerAddresses(*body);
  }
  return look;
}

enum class LineStatus { stored, skipped, failed };

/// Stores the bytes of one DATA token after those already loaded and checks its checksum.
LineStatus readDataLine(Console &console, MemoryImage &image, const std::string &token) {
  const auto found = dataBody(token);
  if (!found) return LineStatus::skipped;
  const std::string_view body = *found;
  // The header line carries the name and addresses; they were taken before the data lines.
  if (endsWithAddressFields(body, 3)) return LineStatus::skipped;

  const std::size_t comma = body.find(',');
  if (comma == std::string_view::npos) {
    console.say("%s\nBAS File Read Error.\n", token.c_str());
    return LineStatus::failed;
  }
  const std::string_view field = body.substr(0, comma);
  const auto expected = expectedChecksum(body.substr(comma + 1));
  std::uint32_t sum = 0;
  if (!storeHexPairs(console, image, token, field, PairMessage::tokenOnly, sum))
    return LineStatus::failed;
  // Without a readable checksum the line cannot be trusted; 0 stands in for it in the message.
  if (!expected || *expected != sum % 256) {
    console.say("%s\nSum Error. %d %x %x\n", token.c_str(), static_cast<int>(field.size()), sum,
                expected.value_or(0));
    return LineStatus::failed;
  }
  return LineStatus::stored;
}

} // namespace

void writeBasic(const MemoryImage &image, std::string_view headerName, ByteStream &out) {
  // The header line, up to and with its CR, must fit the token reader's 256 characters.
  const std::string number = formatText("%d DATA ", headerLineNumber);
  const std::string addresses =
      formatText(",&H%X,&H%X,&H%X\n", image.start, image.end, image.execute);
  const std::size_t room = maxLineCharacters - number.size() - addresses.size();
  out.writeText(number + imageName(headerName, image.execute, room) + addresses);
  int lineNumber = firstDataLineNumber;
  std::string line;
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < image.length; ++i) {
    if (count == 0) line = formatText("%d DATA ", lineNumber++);
    appendHex(line, image.data[i], 2);
    sum += image.data[i];
    if (++count == bytesPerLine) {
      out.writeText(line + formatText(",%02X\n", sum % 256));
      count = sum = 0;
    }
  }
  if (count != 0) out.writeText(line + formatText(",%02X\n", sum % 256));
}

namespace {

/// Reads the file from its start as a POKE loader into the image.
LoadResult readAsPokeLoader(ByteStream &in, Console &console, const LoadAddresses &addresses,
                            MemoryImage &image) {
  if (!in.seek(0, SeekFrom::begin)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }
  auto loaded = readPokeLoader(
      in, console, std::span<const std::uint32_t>(addresses.values.data(), addresses.count));
  if (!loaded) return LoadResult::failed;
  image = std::move(*loaded);
  return LoadResult::loaded;
}

} // namespace

LoadResult readBasic(ByteStream &in, Console &console, const LoadAddresses &addresses,
                     MemoryImage &image) {
  // Without "/adr" the addresses come from the header line this tool writes; a program without
  // data lines, or one that READs its DATA lines, may be a loader that POKEs the bytes into place.
  const FirstLook look = lookAtFile(in);
  if (look.pokes && (look.reads || !look.dataLines))
    return readAsPokeLoader(in, console, addresses, image);
  if (addresses.count == 0) {
    if (!look.header) {
      console.say("Address not defined.\n");
      return LoadResult::failed;
    }
    image.start = look.header->start;
    image.execute = look.header->execute;
    if (image.start >= addressSpace) {
      console.say("Illigal Address\n");
      return LoadResult::failed;
    }
    if (!in.seek(0, SeekFrom::begin)) {
      console.say("File seek error.\n");
      return LoadResult::failed;
    }
  } else if (!takeLoadAddress(console, addresses, image, AddressMessage::plain)) {
    return LoadResult::failed;
  } else if (!in.seek(0, SeekFrom::begin)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }
  const std::uint32_t capacity = addressSpace - image.start;
  if (!image.allocate(capacity)) {
    console.say("Output Buffer Not Allocated. %d %d\n", static_cast<int>(image.start),
                static_cast<int>(capacity));
    return LoadResult::failed;
  }
  image.length = 0;

  std::string token;
  bool dataLines = false;
  bool pokes = false;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    const LineStatus status = readDataLine(console, image, token);
    if (status == LineStatus::failed) return LoadResult::failed;
    if (status == LineStatus::stored) dataLines = true;
    if (!dataLines && mentionsPoke(token)) pokes = true;
  }
  if (!dataLines && pokes) return readAsPokeLoader(in, console, addresses, image);
  image.end = image.start + image.length - 1;
  return LoadResult::loaded;
}
