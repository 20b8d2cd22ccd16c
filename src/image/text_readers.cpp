#include "image/text_readers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/byte_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool plainInToken(int c) {
  return c > ' ' && c != '\'' && c != ';';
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
      std::size_t end = i;
      while (end < limit && plain(static_cast<unsigned char>(ahead[end])))
        ++end;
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

// Position of the first line feed, CR or end-of-file mark in base[from, limit), or limit. These
// are the only bytes of a line that do more than go in; the scan takes 16 bytes at a time.
std::size_t findLineByte(const char *base, std::size_t from, std::size_t limit) {
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i endMark = _mm_set1_epi8(static_cast<char>(endOfFileMark));
  for (; from + 16 <= limit; from += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + from));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lineFeed), _mm_cmpeq_epi8(c, carriageReturn)),
                     _mm_cmpeq_epi8(c, endMark));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
    if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; from < limit; ++from) {
    const char c = base[from];
    if (c == '\n' || c == '\r' || c == endOfFileMark) return from;
  }
  return limit;
}

} // namespace

// Lines are read far more often than tokens (a symbol file has thousands), so their read-ahead
// blocks are searched for the only bytes that do more than go in: the line feed, CR and the
// end-of-file mark. Takes exactly the bytes readText would take.
ReadResult readLine(ByteStream &stream, std::string &text) {
  text.clear();
  std::size_t taken = 0;
  while (taken < maxLineCharacters) {
    const std::string_view ahead = stream.buffered();
    if (ahead.empty()) {
      ++taken;
      const auto ended = takeSingleByte<lineRole>(stream, [&](char c) { text.push_back(c); });
      if (ended) return *ended;
      continue;
    }
    const std::size_t limit = std::min(ahead.size(), maxLineCharacters - taken);
    const char *const base = ahead.data();
    // The first line feed or end-of-file mark ends the line; before it only CRs are dropped.
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = findLineByte(base, from, limit);
      text.append(base + from, at - from);
      if (at == limit) break;
      if (base[at] != '\r') {
        stream.consume(at + 1);
        return base[at] == '\n' ? ReadResult::endCharacter : ReadResult::endOfStream;
      }
      from = at + 1;
    }
    stream.consume(limit);
    taken += limit;
  }
  return ReadResult::tooLong;
}

ReadResult readToken(ByteStream &stream, std::string &text) {
  return readText<tokenRole, plainInToken>(stream, text);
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
