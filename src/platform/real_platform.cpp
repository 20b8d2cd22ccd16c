#include "platform/real_platform.h"

#include <cstdio>
#include <memory>

namespace {

class FileStream final : public ByteStream {
public:
  FileStream(std::FILE *file, OpenMode mode)
      : ByteStream(mode), file_(file), buffer_(std::make_unique<char[]>(bufferSize)) {
    // A listing runs to megabytes; a larger buffer keeps the number of system calls small. The
    // buffer outlives the FILE: close() runs in the destructor body, before members go.
    std::setvbuf(file_, buffer_.get(), _IOFBF, bufferSize);
  }
  ~FileStream() override { close(); }

  // The tool has one thread, so the stream needs no lock per character.
  int getByte() override { return getc_unlocked(file_); }
  std::size_t read(void *dst, std::size_t n) override { return std::fread(dst, 1, n, file_); }
  bool seek(std::int64_t offset, SeekFrom from) override {
    return std::fseek(file_, static_cast<long>(offset),
                      from == SeekFrom::begin ? SEEK_SET : SEEK_END) == 0;
  }
  std::int64_t tell() override { return std::ftell(file_); }
  bool close() override {
    if (file_ == nullptr) return !writeFailed();
    const bool flushed = std::fflush(file_) == 0;
    const bool ok = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && ok && closed && !writeFailed();
  }

protected:
  std::size_t writeBytes(const void *src, std::size_t n) override {
    return n == 0 ? 0 : fwrite_unlocked(src, 1, n, file_);
  }

private:
  static constexpr std::size_t bufferSize = std::size_t{1} << 16;
  std::FILE *file_;
  std::unique_ptr<char[]> buffer_;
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
