/*
 * Turns printf formats and numbers into text for the rest of the tool, formatting into a stack
 * buffer first and onto the heap only when the text does not fit.
 */
#include "platform/format.h"

#include <cstdio>
#include <vector>

std::string formatTextV(const char *format, std::va_list args) {
  char small[256];
  std::va_list copy;
  // vsnprintf consumes the list it is given, so the first try uses a copy and args stays usable
  // for the second.
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<std::size_t>(needed) < sizeof small)
    return std::string(small, static_cast<std::size_t>(needed));
  std::vector<char> big(static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<std::size_t>(needed));
}

std::string formatText(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatTextV(format, args);
  va_end(args);
  return text;
}

void appendHex(std::string &out, std::uint32_t value, int minDigits) {
  char text[8];
  const char *const end = minDigits == 4 ? putHex4(text, value) : putHex(text, value, minDigits);
  out.append(text, static_cast<std::size_t>(end - text));
}

void appendDecimal(std::string &out, std::uint32_t value) {
  // Ten characters hold the largest uint32 value, 4294967295; the digits are filled in from the
  // end.
  char text[10];
  int pos = 10;
  do {
    text[--pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(text + pos, static_cast<std::size_t>(10 - pos));
}
