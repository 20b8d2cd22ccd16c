#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// How a stream is opened; text writes turn each "\n" into CR LF, nothing else is translated.
enum class OpenMode : std::uint8_t { readBinary, readText, writeBinary, writeText };

/// Where a seek is measured from.
enum class SeekFrom : std::uint8_t { begin, end };

/// One open file. Closing happens in the destructor, so every path closes it.
class ByteStream {
public:
  explicit ByteStream(OpenMode mode) : mode_(mode) {}
  virtual ~ByteStream() = default;
  ByteStream(const ByteStream &) = delete;
  ByteStream &operator=(const ByteStream &) = delete;

  /// The next byte, or -1 at the end of the stream.
  virtual int getByte() = 0;
  /// Reads up to n bytes; returns how many arrived.
  virtual std::size_t read(void *dst, std::size_t n) = 0;
  /// Moves to an absolute position measured from the beginning or the end.
  virtual bool seek(std::int64_t offset, SeekFrom from) = 0;
  /// Current position, or -1 when unknown.
  virtual std::int64_t tell() = 0;
  /// Flushes and closes; false when anything written was lost. Further calls do nothing.
  virtual bool close() = 0;
  /// Bytes already read ahead and not yet taken, refilled when none are left; empty at the end
  /// of the stream, and always for a stream that reads nothing ahead. Lets the line and token
  /// readers scan a block instead of calling getByte for every byte.
  virtual std::string_view buffered() { return {}; }
  /// Takes n of the buffered bytes, as n calls of getByte would.
  virtual void consume(std::size_t n) { static_cast<void>(n); }

  /// Writes bytes unchanged; returns how many were taken.
  std::size_t writeRaw(const void *src, std::size_t n);
  /// Writes text; in text mode each "\n" becomes CR LF. Returns false on a short write.
  bool writeText(std::string_view text);
  /// printf-style text write, translated like writeText.
  [[gnu::format(printf, 2, 3)]] bool writeFormatted(const char *format, ...);
  /// Run-time format (opcode descriptions); same translation.
  bool writeFormattedV(const char *format, std::va_list args);

  bool isText() const { return mode_ == OpenMode::writeText || mode_ == OpenMode::readText; }
  /// True once any write was short (a full device, for example).
  bool writeFailed() const { return writeFailed_; }

protected:
  virtual std::size_t writeBytes(const void *src, std::size_t n) = 0;

private:
  OpenMode mode_;
  bool writeFailed_ = false;
};
