#include "image/text_readers.h"

#include "platform/byte_stream.h"

namespace {

constexpr int endOfFileMark = 26;

} // namespace

// Both readers collect into a local block and hand it over once: they run for every character
// of a symbol file or a text image.
ReadResult readLine(ByteStream &stream, std::string &text) {
  char block[maxLineCharacters];
  std::size_t kept = 0;
  ReadResult result = ReadResult::tooLong;
  for (std::size_t taken = 0; taken < maxLineCharacters; ++taken) {
    const int c = stream.getByte();
    // Printable characters first: they are nearly all of a file and need no further test.
    if (c >= ' ') {
      block[kept++] = static_cast<char>(c);
      continue;
    }
    if (c < 0 || c == endOfFileMark) {
      result = ReadResult::endOfStream;
      break;
    }
    if (c == '\n') {
      result = ReadResult::endCharacter;
      break;
    }
    if (c != '\r') block[kept++] = static_cast<char>(c);
  }
  text.assign(block, kept);
  return result;
}

ReadResult readToken(ByteStream &stream, std::string &text) {
  char block[maxLineCharacters];
  std::size_t kept = 0;
  ReadResult result = ReadResult::tooLong;
  for (std::size_t taken = 0; taken < maxLineCharacters; ++taken) {
    const int c = stream.getByte();
    if (c < 0 || c == endOfFileMark) {
      result = ReadResult::endOfStream;
      break;
    }
    if (c == '\n' || c == '\r' || c == '\'' || c == ';') {
      result = ReadResult::endCharacter;
      break;
    }
    if (c != ' ' && c != '\t') block[kept++] = static_cast<char>(c);
  }
  text.assign(block, kept);
  return result;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> hexFieldValue(std::string_view text, std::size_t position,
                                           std::size_t width) {
  if (position >= text.size()) return std::nullopt;
  const std::string_view field = text.substr(position, width);
  if (field.empty() || hexDigitValue(field.front()) < 0) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : field) {
    const int digit = hexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}
