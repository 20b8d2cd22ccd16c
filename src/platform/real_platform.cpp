#include "platform/real_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class FileStream final : public ByteStream {
public:
  FileStream(std::FILE *file, OpenMode mode)
      : ByteStream(mode), file_(file),
        reading_(mode == OpenMode::readBinary || mode == OpenMode::readText),
        buffer_(new char[bufferSize]) {
    // The buffer is left uninitialised, so pages that are never used are never touched. Reads
    // go through it and the line readers scan it directly; writes collect in it and leave in
    // blocks, so stdio buffers nothing of its own.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!reading_) useWriteBlock(buffer_.get(), bufferSize);
  }
  ~FileStream() override { close(); }

  int getByte() override {
    if (readPos_ == readEnd_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[readPos_++]);
  }
  std::size_t read(void *dst, std::size_t n) override {
    auto *out = static_cast<char *>(dst);
    const std::size_t held = std::min(n, readEnd_ - readPos_);
    if (held != 0) std::memcpy(out, buffer_.get() + readPos_, held);
    readPos_ += held;
    if (held == n || file_ == nullptr) return held;
    return held + std::fread(out + held, 1, n - held, file_);
  }
  bool seek(std::int64_t offset, SeekFrom from) override {
    flushWrites();
    readPos_ = readEnd_ = 0;
    return file_ != nullptr && std::fseek(file_, static_cast<long>(offset),
                                          from == SeekFrom::begin ? SEEK_SET : SEEK_END) == 0;
  }
  std::int64_t tell() override {
    flushWrites();
    const long at = file_ == nullptr ? -1 : std::ftell(file_);
    return at < 0 ? -1 : at - static_cast<std::int64_t>(readEnd_ - readPos_);
  }
  std::string_view buffered() override {
    if (readPos_ == readEnd_) refill();
    return {buffer_.get() + readPos_, readEnd_ - readPos_};
  }
  void consume(std::size_t n) override { readPos_ += std::min(n, readEnd_ - readPos_); }
  bool close() override {
    if (file_ == nullptr) return !writeFailed();
    flushWrites();
    const bool flushed = std::fflush(file_) == 0;
    const bool ok = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    readPos_ = readEnd_ = 0;
    return flushed && ok && closed && !writeFailed();
  }

protected:
  std::size_t writeBytes(const void *src, std::size_t n) override {
    return n == 0 || file_ == nullptr ? 0 : fwrite_unlocked(src, 1, n, file_);
  }

private:
  bool refill() {
    readPos_ = readEnd_ = 0;
    if (!reading_ || file_ == nullptr) return false;
    readEnd_ = std::fread(buffer_.get(), 1, bufferSize, file_);
    return readEnd_ != 0;
  }

  static constexpr std::size_t bufferSize = writeBlockSize;
  std::FILE *file_;
  bool reading_;
  std::unique_ptr<char[]> buffer_;
  std::size_t readPos_ = 0;
  std::size_t readEnd_ = 0;
};

const char *modeText(OpenMode mode) {
  switch (mode) {
  case OpenMode::readBinary:
  case OpenMode::readText:
    return "rb";
  case OpenMode::writeBinary:
  case OpenMode::writeText:
    return "wb";
  }
  return "rb";
}

} // namespace

std::unique_ptr<ByteStream> RealPlatform::open(const std::string &name, OpenMode mode) {
  std::FILE *file = std::fopen(name.c_str(), modeText(mode));
  if (file == nullptr) return nullptr;
  return std::make_unique<FileStream>(file, mode);
}

bool RealPlatform::remove(const std::string &name) {
  return std::remove(name.c_str()) == 0;
}

void RealPlatform::console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void RealPlatform::errorConsole(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}
