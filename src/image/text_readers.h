#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ByteStream;

/// What a line or token read ended with.
enum class ReadResult : int { endCharacter = 0, endOfStream = 1, tooLong = 2 };

/// The most characters a line or token read takes from the stream.
inline constexpr std::size_t maxLineCharacters = 256;

/// One line, characters as they are; CR dropped but counted. The text is replaced.
ReadResult readLine(ByteStream &stream, std::string &text);
/// A line as readLine reads it, and where its text lies.
struct LineView {
  ReadResult result;
  std::string_view text;
  bool withoutNul; ///< the text is known to hold no NUL byte (else it may hold one)
};
/// Reads a line as readLine does, but copies it only where it must: the text is a view of the
/// stream's read-ahead block when the line and the byte that ends it lie there whole and it holds
/// no CR and no NUL, else of storage, which then holds it. Valid until the stream is read again or
/// storage changes.
LineView readLineView(ByteStream &stream, std::string &storage);
/// One token: blanks and tabs dropped; LF, CR, "'" and ";" end it. The text is replaced.
ReadResult readToken(ByteStream &stream, std::string &text);
/// Value of each byte as a hex digit in either case, or -1. Numbers are read a character at a
/// time, thousands of times for a symbol file, so this is one table lookup.
inline constexpr std::array<std::int8_t, 256> hexDigitValues = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int upper = c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c;
    table[static_cast<std::size_t>(c)] =
        static_cast<std::int8_t>(c >= '0' && c <= '9'           ? c - '0'
                                 : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10
                                                                : -1);
  }
  return table;
}();
/// Value of a hex digit in either case, or -1.
inline int hexDigitValue(char c) {
  return hexDigitValues[static_cast<unsigned char>(c)];
}
/// Hex field of width characters from position (cut at the end of the text); nullopt when the
/// field is empty or does not start with a hex digit.
std::optional<std::uint32_t> hexFieldValue(std::string_view text, std::size_t position,
                                           std::size_t width);
