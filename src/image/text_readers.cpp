#include "image/text_readers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/byte_stream.h"

namespace {

constexpr int endOfFileMark = 26;

// What one byte does to a line or a token being read.
enum class ByteRole { keep, skip, endCharacter, endOfStream };

ByteRole lineRole(int c) {
  if (c >= ' ') return ByteRole::keep;
  if (c < 0 || c == endOfFileMark) return ByteRole::endOfStream;
  if (c == '\n') return ByteRole::endCharacter;
  return c == '\r' ? ByteRole::skip : ByteRole::keep;
}

// Every byte but the line end, the carriage return and the end-of-file mark is kept as it is.
bool plainInLine(int c) {
  return c >= ' ' || (c != '\n' && c != '\r' && c != endOfFileMark);
}

bool plainInToken(int c) {
  return c > ' ' && c != '\'' && c != ';';
}

// Length of the run of bytes at the start of the text that plain keeps as they are.
template <bool (*plain)(int)> std::size_t plainRun(const char *text, std::size_t size) {
  std::size_t end = 0;
  while (end < size && plain(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
}

// A line byte other than NUL that is kept as it is: a line seen in place runs up to one of these.
bool plainInLineButNul(int c) {
  return c != 0 && plainInLine(c);
}

// Length of the run for plainInLine or plainInLineButNul, eight bytes a step: lines are the long
// texts, and most of their bytes are plain. Subtracting ' ' from every byte of a word borrows
// out of exactly the bytes below ' '; masked with the complement of the word (no byte from 0x80
// up counts), the lowest top bit left is the first such byte, as a borrow only runs towards the
// higher bytes. Such a byte that is kept all the same (a tab) does not end the run: the scan
// goes on after it.
template <bool (*plain)(int)> std::size_t lineRun(const char *text, std::size_t size) {
  std::size_t end = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    while (end + 8 <= size) {
      std::uint64_t word = 0;
      std::memcpy(&word, text + end, 8);
      const std::uint64_t below = (word - ones * ' ') & ~word & (ones * 0x80);
      if (below == 0) {
        end += 8;
        continue;
      }
      const std::size_t at = end + static_cast<std::size_t>(std::countr_zero(below)) / 8;
      if (!plain(static_cast<unsigned char>(text[at]))) return at;
      end = at + 1;
    }
  }
  while (end < size && plain(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
}

template <> std::size_t plainRun<plainInLine>(const char *text, std::size_t size) {
  return lineRun<plainInLine>(text, size);
}

ByteRole tokenRole(int c) {
  if (c > ' ' && c != '\'' && c != ';') return ByteRole::keep;
  if (c < 0 || c == endOfFileMark) return ByteRole::endOfStream;
  if (c == '\n' || c == '\r' || c == '\'' || c == ';') return ByteRole::endCharacter;
  return c == ' ' || c == '\t' ? ByteRole::skip : ByteRole::keep;
}

// Takes one byte from a stream that has no read-ahead block: the result when the byte ends the
// text, nothing when the text goes on (a byte that is kept goes to keep).
template <ByteRole (*role)(int), typename Keep>
std::optional<ReadResult> takeSingleByte(ByteStream &stream, Keep keep) {
  const int c = stream.getByte();
  switch (role(c)) {
  case ByteRole::keep:
    keep(static_cast<char>(c));
    break;
  case ByteRole::skip:
    break;
  case ByteRole::endCharacter:
    return ReadResult::endCharacter;
  case ByteRole::endOfStream:
    return ReadResult::endOfStream;
  }
  return std::nullopt;
}

// Takes at most maxLineCharacters bytes, keeping those the role function keeps, until a byte ends
// the text (that byte is taken too). Scans the stream's read-ahead block where it has one, and
// takes byte by byte where it has none; both take exactly the same bytes.
template <ByteRole (*role)(int), bool (*plain)(int)>
ReadResult readText(ByteStream &stream, std::string &text) {
  char block[maxLineCharacters];
  std::size_t kept = 0;
  std::size_t taken = 0;
  const auto finish = [&](ReadResult result) {
    text.assign(block, kept);
    return result;
  };
  while (taken < maxLineCharacters) {
    const std::string_view ahead = stream.buffered();
    if (ahead.empty()) {
      ++taken;
      const auto ended = takeSingleByte<role>(stream, [&](char c) { block[kept++] = c; });
      if (ended) return finish(*ended);
      continue;
    }
    const std::size_t limit = std::min(ahead.size(), maxLineCharacters - taken);
    for (std::size_t i = 0; i < limit; ++i) {
      // A run of bytes that are simply kept goes in at once.
      const std::size_t end = i + plainRun<plain>(ahead.data() + i, limit - i);
      std::memcpy(block + kept, ahead.data() + i, end - i);
      kept += end - i;
      i = end;
      if (i == limit) break;
      const int c = static_cast<unsigned char>(ahead[i]);
      switch (role(c)) {
      case ByteRole::keep:
        block[kept++] = static_cast<char>(c);
        break;
      case ByteRole::skip:
        break;
      case ByteRole::endCharacter:
        stream.consume(i + 1);
        return finish(ReadResult::endCharacter);
      case ByteRole::endOfStream:
        stream.consume(i + 1);
        return finish(ReadResult::endOfStream);
      }
    }
    stream.consume(limit);
    taken += limit;
  }
  return finish(ReadResult::tooLong);
}

} // namespace

ReadResult readLine(ByteStream &stream, std::string &text) {
  return readText<lineRole, plainInLine>(stream, text);
}

LineView readLineView(ByteStream &stream, std::string &storage) {
  const std::string_view ahead = stream.buffered();
  const std::size_t limit = std::min(ahead.size(), maxLineCharacters);
  const std::size_t end = lineRun<plainInLineButNul>(ahead.data(), limit);
  if (end < limit) {
    // The run stops at a line end, a CR, an end-of-file mark or a NUL; only a CR or a NUL
    // needs the copy.
    const ByteRole role = lineRole(static_cast<unsigned char>(ahead[end]));
    if (role == ByteRole::endCharacter || role == ByteRole::endOfStream) {
      stream.consume(end + 1);
      return {role == ByteRole::endCharacter ? ReadResult::endCharacter : ReadResult::endOfStream,
              ahead.substr(0, end), true};
    }
  }
  const ReadResult result = readLine(stream, storage);
  return {result, storage, false};
}

ReadResult readToken(ByteStream &stream, std::string &text) {
  return readText<tokenRole, plainInToken>(stream, text);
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
