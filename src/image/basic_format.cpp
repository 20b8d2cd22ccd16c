#include "image/basic_format.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "app/output_file.h"
#include "app/run_state.h"
#include "image/image_loading.h"
#include "image/pbf_format.h"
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

enum class LineStatus { stored, skipped, failed };

/// Stores the bytes of one DATA token after those already loaded and checks its checksum.
LineStatus readDataLine(RunState &run, const std::string &token) {
  // "DATA" must be followed by at least one character; the line number before it is ignored.
  if (token.size() <= keyword.size()) return LineStatus::skipped;
  const std::size_t at = token.find(keyword);
  if (at == std::string::npos || at + keyword.size() >= token.size()) return LineStatus::skipped;
  const std::string_view body = std::string_view(token).substr(at + keyword.size());
  // The header line carries the name and addresses; the addresses come from "/adr" instead.
  if (endsWithAddressFields(body, 3)) return LineStatus::skipped;

  const std::size_t comma = body.find(',');
  if (comma == std::string_view::npos) {
    run.say("%s\nBAS File Read Error.\n", token.c_str());
    return LineStatus::failed;
  }
  const std::string_view field = body.substr(0, comma);
  const auto expected = expectedChecksum(body.substr(comma + 1));
  std::uint32_t sum = 0;
  if (!storeHexPairs(run, token, field, PairMessage::tokenOnly, sum)) return LineStatus::failed;
  // Without a readable checksum the line cannot be trusted; 0 stands in for it in the message.
  if (!expected || *expected != sum % 256) {
    run.say("%s\nSum Error. %d %x %x\n", token.c_str(), static_cast<int>(field.size()), sum,
            expected.value_or(0));
    return LineStatus::failed;
  }
  return LineStatus::stored;
}

} // namespace

bool writeBasicImage(RunState &run) {
  if (!run.output) return false;
  const MemoryImage &image = run.image;
  ByteStream &out = *run.output;
  // The header line, up to and with its CR, must fit the token reader's 256 characters.
  const std::string number = formatText("%d DATA ", headerLineNumber);
  const std::string addresses =
      formatText(",&H%X,&H%X,&H%X\n", image.start, image.end, image.execute);
  const std::size_t room = maxLineCharacters - number.size() - addresses.size();
  out.writeText(number + imageName(run, room) + addresses);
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
  if (!finishOutput(run, run.outputName)) return false;
  run.say("BASIC format File Created.\n");
  return true;
}

int readBasicImage(RunState &run) {
  if (!run.input) return 1;
  MemoryImage &image = run.image;
  if (!takeLoadAddress(run, AddressMessage::plain)) return 1;
  const std::uint32_t capacity = addressSpace - image.start;
  if (!image.allocate(capacity)) {
    run.say("Output Buffer Not Allocated. %d %d\n", static_cast<int>(image.start),
            static_cast<int>(capacity));
    return 1;
  }
  image.length = 0;

  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(*run.input, token);
    if (token.empty()) continue;
    if (readDataLine(run, token) == LineStatus::failed) return 1;
  }
  image.end = image.start + image.length - 1;
  return 0;
}
