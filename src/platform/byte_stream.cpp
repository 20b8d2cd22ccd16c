#include "platform/byte_stream.h"

#include <cstring>

#include "platform/format.h"

std::size_t ByteStream::writeRaw(const void *src, std::size_t n) {
  const std::size_t written = writeBytes(src, n);
  if (written != n) writeFailed_ = true;
  return written;
}

bool ByteStream::writeText(std::string_view text) {
  if (mode_ != OpenMode::writeText) return writeRaw(text.data(), text.size()) == text.size();
  // Translated through a block, so that a write call carries many lines and not one piece per
  // line end.
  char block[2048];
  std::size_t used = 0;
  bool ok = true;
  const auto put = [&](const char *bytes, std::size_t n) {
    if (used + n > sizeof block) {
      if (used != 0) ok = writeRaw(block, used) == used && ok;
      used = 0;
      if (n > sizeof block) {
        ok = writeRaw(bytes, n) == n && ok;
        return;
      }
    }
    std::memcpy(block + used, bytes, n);
    used += n;
  };
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p < end) {
    const auto *lineEnd =
        static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineEnd == nullptr) {
      put(p, static_cast<std::size_t>(end - p));
      break;
    }
    put(p, static_cast<std::size_t>(lineEnd - p));
    put("\r\n", 2);
    p = lineEnd + 1;
  }
  if (used != 0) ok = writeRaw(block, used) == used && ok;
  return ok;
}

bool ByteStream::writeFormattedV(const char *format, std::va_list args) {
  return writeText(formatTextV(format, args));
}

bool ByteStream::writeFormatted(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const bool ok = writeFormattedV(format, args);
  va_end(args);
  return ok;
}
