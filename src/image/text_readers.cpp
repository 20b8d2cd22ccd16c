#include "image/text_readers.h"

#include "platform/byte_stream.h"

namespace {

constexpr int endOfFileMark = 26;

} // namespace

ReadResult readLine(ByteStream &stream, std::string &text) {
  text.clear();
  for (std::size_t taken = 0; taken < maxLineCharacters; ++taken) {
    const int c = stream.getByte();
    if (c < 0 || c == endOfFileMark) return ReadResult::endOfStream;
    if (c == '\n') return ReadResult::endCharacter;
    if (c != '\r') text.push_back(static_cast<char>(c));
  }
  return ReadResult::tooLong;
}

ReadResult readToken(ByteStream &stream, std::string &text) {
  text.clear();
  for (std::size_t taken = 0; taken < maxLineCharacters; ++taken) {
    const int c = stream.getByte();
    if (c < 0 || c == endOfFileMark) return ReadResult::endOfStream;
    if (c == '\n' || c == '\r' || c == '\'' || c == ';') return ReadResult::endCharacter;
    if (c != ' ' && c != '\t') text.push_back(static_cast<char>(c));
  }
  return ReadResult::tooLong;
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
