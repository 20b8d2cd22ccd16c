#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

/// printf into a std::string; the one place where the tool's printf formats are expanded.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char *format, ...);
/// The same with a va_list, for run-time formats.
std::string formatTextV(const char *format, std::va_list args);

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
  static constexpr char digits[] = "0123456789ABCDEF";
  char out[24];
  char *const end = out + sizeof out;
  char *p = end;
  if (suffix != '\0') *--p = suffix;
  do {
    *--p = digits[value & 0xFu];
    value >>= 4;
    --minDigits;
  } while (value != 0);
  for (; minDigits > 0; --minDigits)
    *--p = '0';
  for (const char *q = prefix + std::char_traits<char>::length(prefix); q != prefix;)
    *--p = *--q;
  text.clear();
  text.append(p, static_cast<std::size_t>(end - p));
}
