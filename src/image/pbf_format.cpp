#include "image/pbf_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "image/image_loading.h"
#include "image/text_readers.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t bytesPerLine = 120;
constexpr std::uint32_t highestAddress = 65535;

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// One signed decimal header number from pos on: leading white space, an optional sign, at least
/// one digit. Values too large for 32 bits stick at the 32-bit limits, so a huge number can never
/// wrap round into a plausible address.
std::optional<std::int32_t> headerNumber(std::string_view text, std::size_t &pos) {
  while (pos < text.size() && isBlank(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || !isDecimalDigit(text[pos])) return std::nullopt;
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  while (pos < text.size() && isDecimalDigit(text[pos])) {
    if (magnitude < limit) magnitude = magnitude * 10 + (text[pos] - '0');
    ++pos;
  }
  if (negative) return static_cast<std::int32_t>(-std::min(magnitude, limit));
  return static_cast<std::int32_t>(std::min(magnitude, limit - 1));
}

/// Start, end and execute address from the header text after the name's comma.
std::optional<std::array<std::uint32_t, 3>> headerAddresses(std::string_view text) {
  std::array<std::uint32_t, 3> values{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) {
      if (pos >= text.size() || text[pos] != ',') return std::nullopt;
      ++pos;
    }
    const auto number = headerNumber(text, pos);
    if (!number) return std::nullopt;
    // Negative numbers become huge unsigned ones, which the range test refuses.
    values[i] = static_cast<std::uint32_t>(*number);
  }
  return values;
}

/// The decimal line sum at the start of text; none when it starts without a digit. Saturates,
/// so an absurdly long number cannot wrap round onto the computed sum.
std::optional<std::uint32_t> expectedSum(std::string_view text) {
  if (text.empty() || !isDecimalDigit(text.front())) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!isDecimalDigit(c)) break;
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                    std::numeric_limits<std::uint32_t>::max());
  }
  return static_cast<std::uint32_t>(value);
}

enum class LineStatus { stored, failed };

/// Stores the bytes of one data line after those already loaded and checks its sum.
LineStatus readDataLine(Console &console, MemoryImage &image, const std::string &token) {
  const std::size_t comma = token.find(',');
  if (comma == std::string::npos) {
    console.say("PBF File Read Error.\n");
    return LineStatus::failed;
  }
  const std::string_view field = std::string_view(token).substr(0, comma);
  const auto expected = expectedSum(std::string_view(token).substr(comma + 1));
  std::uint32_t sum = 0;
  if (!storeHexPairs(console, image, token, field, PairMessage::tokenLine, sum))
    return LineStatus::failed;
  // A line without a readable sum cannot be trusted any more than one with a wrong sum.
  if (!expected || *expected != sum) {
    console.say("%s\nSum Error. %d %d\n", token.c_str(), static_cast<int>(field.size()),
                static_cast<int>(sum));
    return LineStatus::failed;
  }
  return LineStatus::stored;
}

} // namespace

std::string imageName(std::string_view outputName, std::uint32_t execute, std::size_t maxLength) {
  std::string name(outputName);
  if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string::npos)
    name.erase(0, slash + 1);
  for (char &c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A character that ends the name or the line for the PBF or BASIC reader ("joe's.bin")
    // would make the file unreadable; it is replaced.
    if (c == ',' || c == '\'' || c == ';' || c == '\n' || c == '\r' || c == '\x1A') c = '_';
  }
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  constexpr std::size_t extensionLength = 4;
  if (maxLength >= extensionLength && name.size() > maxLength - extensionLength)
    name.resize(maxLength - extensionLength);
  name += execute == 0 ? ".BIN" : ".EXE";
  return name;
}

void writePbf(const MemoryImage &image, std::string_view headerName, ByteStream &out) {
  // The header line, its CR LF included, must fit the reader's 256 characters.
  const std::string numbers = formatText(",%u,%u,%u\n", image.start, image.end, image.execute);
  const std::size_t room = maxLineCharacters - 1 - numbers.size();
  out.writeText(imageName(headerName, image.execute, room) + numbers);
  std::string line;
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < image.length; ++i) {
    appendHex(line, image.data[i], 2);
    sum += image.data[i];
    if (++count == bytesPerLine) {
      out.writeText(line + formatText(",%u\n", sum));
      line.clear();
      count = sum = 0;
    }
  }
  if (count != 0) out.writeText(line + formatText(",%u\n", sum));
}

// The header holds every address, so the load addresses are not needed.
LoadResult readPbf(ByteStream &in, Console &console, const LoadAddresses & /*addresses*/,
                   MemoryImage &image) {
  std::string text;
  if (readLine(in, text) != ReadResult::endCharacter) {
    console.say("PBF File Read Error.\n");
    return LoadResult::failed;
  }
  const std::size_t nameEnd = text.find(',');
  const auto header = nameEnd == std::string::npos
                          ? std::nullopt
                          : headerAddresses(std::string_view(text).substr(nameEnd + 1));
  if (!header) {
    console.say("PBF File Read Error.\n");
    return LoadResult::failed;
  }
  const auto [start, end, execute] = *header;
  if (start > end || end > highestAddress) {
    console.say("Illigal address data\n");
    return LoadResult::failed;
  }
  image.start = start;
  image.end = end;
  image.execute = execute;
  if (!image.allocate(end - start + 1)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  image.length = 0;

  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, text);
    if (text.empty()) continue;
    if (readDataLine(console, image, text) == LineStatus::failed) return LoadResult::failed;
  }
  return LoadResult::loaded;
}
