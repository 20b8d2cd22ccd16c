#include "platform/byte_stream.h"

#include "platform/format.h"

std::size_t ByteStream::writeRaw(const void *src, std::size_t n) {
  const std::size_t written = writeBytes(src, n);
  if (written != n) writeFailed_ = true;
  return written;
}

bool ByteStream::writeText(std::string_view text) {
  if (mode_ != OpenMode::writeText) return writeRaw(text.data(), text.size()) == text.size();
  std::size_t from = 0;
  bool ok = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ok = writeRaw(text.data() + from, i - from) == i - from && ok;
    ok = writeRaw("\r\n", 2) == 2 && ok;
    from = i + 1;
  }
  ok = writeRaw(text.data() + from, text.size() - from) == text.size() - from && ok;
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
