#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

/// How a stream is opened; text writes turn each "\n" into CR LF, nothing else is translated.
enum class OpenMode : std::uint8_t { readBinary, readText, writeBinary, writeText };

/// Bytes a writing stream collects before it hands them on.
inline constexpr std::size_t writeBlockSize = std::size_t{1} << 16;

/// Where a seek is measured from.
enum class SeekFrom : std::uint8_t { begin, end };

/// One open file. Closing happens in the destructor, so every path closes it.
class ByteStream {
public:
  explicit ByteStream(OpenMode mode) : mode_(mode) {}
  virtual ~ByteStream() = default;
  ByteStream(const ByteStream &) = delete;
  ByteStream &operator=(const ByteStream &) = delete;

  /// The next byte, or -1 at the end of the stream or at a read error (readFailed tells which).
  virtual int getByte() = 0;
  /// Reads up to n bytes; returns how many arrived.
  virtual std::size_t read(void *dst, std::size_t n) = 0;
  /// Moves to an absolute position measured from the beginning or the end.
  virtual bool seek(std::int64_t offset, SeekFrom from) = 0;
  /// Current position, or -1 when unknown.
  virtual std::int64_t tell() = 0;
  /// Flushes and closes; false when anything written was lost. Further calls do nothing.
  virtual bool close() = 0;
  /// A file written in place (from createUnique): flushes it and reads it again from its start
  /// through the same descriptor, never by its name. False when that is not possible.
  virtual bool rewindForReading() { return false; }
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

  /// Room for n bytes at the end of the write block, handing the block on first when they do
  /// not fit; nullptr for a stream without a block or for more than a block. The caller puts
  /// the bytes there exactly as they are to go out, then calls commitWrite with their count.
  char *reserveWrite(std::size_t n) {
    // Inline for the usual case, a line that fits behind what the block holds.
    if (block_ != nullptr && n <= blockSize_ - blockUsed_) return block_ + blockUsed_;
    return reserveAfterFlush(n);
  }
  /// Takes the n bytes (at most those reserved) written at what reserveWrite returned.
  void commitWrite(std::size_t n) { blockUsed_ += n; }

  /// True for a text stream that is written: each "\n" goes out as CR LF.
  bool translatesLineEnds() const { return mode_ == OpenMode::writeText; }
  bool isText() const { return mode_ == OpenMode::writeText || mode_ == OpenMode::readText; }
  /// True once any write was short (a full device, for example).
  bool writeFailed() const { return writeFailed_; }
  /// Why a write or the close of a written stream failed, for standard error; may be empty.
  virtual std::string writeFailureReason() const { return {}; }
  /// True once a read failed: the stream ended early, not at the end of the file.
  bool readFailed() const { return !readFailure_.empty(); }
  /// Why the read failed, for standard error.
  const std::string &readFailure() const { return readFailure_; }

protected:
  /// Records a read error; the stream reads as ended from then on.
  void setReadFailure(std::string reason) {
    readFailure_ = reason.empty() ? std::string("read error") : std::move(reason);
  }
  virtual std::size_t writeBytes(const void *src, std::size_t n) = 0;

  /// Lets writes collect in a block owned by the stream, which writeBytes then receives whole:
  /// text is translated straight into it and a listing costs one writeBytes call a block. Like
  /// a full stdio buffer, the block goes out when it is full and more bytes arrive, so a short
  /// write shows in the same call as it would there. Without a block every write goes straight
  /// to writeBytes.
  void useWriteBlock(char *block, std::size_t size) {
    block_ = block;
    blockSize_ = size;
  }
  /// Hands the collected bytes to writeBytes; false when some were lost. Every stream with a
  /// write block calls it before it closes.
  bool flushWrites();

private:
  std::size_t put(const char *src, std::size_t n);
  char *reserveAfterFlush(std::size_t n);
  bool writeTextDirect(std::string_view text);

  OpenMode mode_;
  bool writeFailed_ = false;
  std::string readFailure_;
  char *block_ = nullptr;
  std::size_t blockSize_ = 0;
  std::size_t blockUsed_ = 0;
};
