/*
 * Formats a printf message and hands it whole to write.
 */
#include "platform/console.h"

#include <cstdarg>

#include "platform/format.h"

void Console::say(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  write(formatTextV(format, args));
  va_end(args);
}
