/*
 * Formats printf-style arguments into text and passes it to the platform console.
 */
#include "disasm/disasm_context.h"

#include <cstdarg>

#include "platform/format.h"

void DisasmContext::say(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  platform.console(formatTextV(format, args));
  va_end(args);
}
