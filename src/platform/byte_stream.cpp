#include "platform/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/format.h"

bool ByteStream::flushWrites() {
  if (blockUsed_ == 0) return true;
  const std::size_t used = blockUsed_;
  // The block is emptied whether or not the bytes arrived, as stdio drops a buffer it could not
  // write: later writes fill it again and the loss stays recorded.
  blockUsed_ = 0;
  if (writeBytes(block_, used) == used) return true;
  writeFailed_ = true;
  return false;
}

// Copies into the block, handing it on whenever it is full and bytes are left; whole blocks
// beyond that go straight out. Returns the bytes taken: all of them, or those placed before a
// lost write.
std::size_t ByteStream::put(const char *src, std::size_t n) {
  std::size_t taken = 0;
  while (n != 0) {
    const std::size_t count = std::min(blockSize_ - blockUsed_, n - taken);
    std::memcpy(block_ + blockUsed_, src + taken, count);
    blockUsed_ += count;
    taken += count;
    if (taken == n) break;
    if (!flushWrites()) return taken;
    const std::size_t rest = n - taken;
    if (rest >= blockSize_) {
      const std::size_t whole = rest - rest % blockSize_;
      const std::size_t written = writeBytes(src + taken, whole);
      taken += written;
      if (written != whole) {
        writeFailed_ = true;
        return taken;
      }
    }
  }
  return taken;
}

// reserveWrite when the block is missing or too full for the n bytes.
char *ByteStream::reserveAfterFlush(std::size_t n) {
  if (block_ == nullptr || n > blockSize_) return nullptr;
  if (blockSize_ - blockUsed_ < n) flushWrites();
  return block_ + blockUsed_;
}

std::size_t ByteStream::writeRaw(const void *src, std::size_t n) {
  if (block_ != nullptr) return put(static_cast<const char *>(src), n);
  const std::size_t written = writeBytes(src, n);
  if (written != n) writeFailed_ = true;
  return written;
}

bool ByteStream::writeText(std::string_view text) {
  if (mode_ != OpenMode::writeText) return writeRaw(text.data(), text.size()) == text.size();
  if (block_ == nullptr) return writeTextDirect(text);
  bool ok = true;
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p < end) {
    const auto *lineEnd =
        static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const std::size_t length = static_cast<std::size_t>((lineEnd != nullptr ? lineEnd : end) - p);
    if (length + 2 <= blockSize_ - blockUsed_) {
      // The usual case: the piece and its line end fit, and nothing has to go out.
      std::memcpy(block_ + blockUsed_, p, length);
      blockUsed_ += length;
      if (lineEnd != nullptr) {
        block_[blockUsed_++] = '\r';
        block_[blockUsed_++] = '\n';
      }
    } else {
      ok = put(p, length) == length && ok;
      if (lineEnd != nullptr) ok = put("\r\n", 2) == 2 && ok;
    }
    if (lineEnd == nullptr) break;
    p = lineEnd + 1;
  }
  return ok;
}

// Without a block of its own, the text is translated through a local one, so that a write call
// carries many lines and not one piece per line end.
bool ByteStream::writeTextDirect(std::string_view text) {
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
