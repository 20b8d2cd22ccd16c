#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/// printf into a std::string; the one place where the tool's printf formats are expanded.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char *format, ...);
/// The same with a va_list, for run-time formats.
std::string formatTextV(const char *format, std::va_list args);

/// Writes the value as "%0NX" would (upper-case hex, at least minDigits digits, more when the
/// value needs them; minDigits at most 8) and returns the end of what it wrote.
inline char *putHex(char *out, std::uint32_t value, int minDigits) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // The digits the value needs, one for zero.
  int count = std::max(1, (static_cast<int>(std::bit_width(value)) + 3) / 4);
  if (count < minDigits) count = minDigits < 8 ? minDigits : 8;
  for (int digit = count - 1; digit >= 0; --digit)
    *out++ = digits[(value >> (4 * digit)) & 0xFu];
  return out;
}

/// The two hex digits of every byte value, as the listings write their bytes and addresses.
inline constexpr auto hexPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = {digits[i >> 4], digits[i & 0xF]};
  return pairs;
}();

/// "%04X" at p, as the listings write addresses: four hex digits, more when the value needs
/// them. Returns the end of the digits. Inline: the listing, the map list, the automatic names
/// and the page write one for nearly every line and label.
inline char *putHex4(char *p, std::uint32_t value) {
  if (value > 0xFFFF) return putHex(p, value, 4);
  std::memcpy(p, hexPairs[value >> 8].data(), 2);
  std::memcpy(p + 2, hexPairs[value & 0xFF].data(), 2);
  return p + 4;
}

/// Appends the value as "%0NX" would: upper-case hex, at least minDigits digits, more when the
/// value needs them. The hot paths use it instead of a printf call per operand.
void appendHex(std::string &out, std::uint32_t value, int minDigits);
/// Appends the value as "%u" would.
void appendDecimal(std::string &out, std::uint32_t value);

/// Replaces the text with prefix, the value as "%0NX" would write it (minDigits at most 8), and
/// an optional suffix character: the operand texts "$%02X", ",$%02X", "$%04X" and "$%02X," in one
/// append. The prefix is a short literal.
inline void setHexText(std::string &text, const char *prefix, std::uint32_t value, int minDigits,
                       char suffix = '\0') {
  char out[24];
  char *p = out;
  for (const char *q = prefix; *q != '\0';)
    *p++ = *q++;
  p = putHex(p, value, minDigits);
  if (suffix != '\0') *p++ = suffix;
  text.assign(out, static_cast<std::size_t>(p - out));
}
