#include "platform/real_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

std::string errorText(int error) {
  return std::strerror(error);
}

/// Reads up to n bytes, retrying after signals; stops early only at the end of the file or at
/// an error, which is then left in error.
std::size_t readFully(int fd, char *dst, std::size_t n, int &error) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, dst + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) error = errno;
    break;
  }
  return got;
}

std::size_t writeFully(int fd, const char *src, std::size_t n, int &error) {
  std::size_t put = 0;
  while (put < n) {
    const ssize_t w = ::write(fd, src + put, n - put);
    if (w > 0) {
      put += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    error = w < 0 ? errno : EIO;
    break;
  }
  return put;
}

/// A part of a file name that no other run picks: random letters and digits from a generator
/// seeded once per process from the system's random source and the process id.
std::string uniquePart() {
  static std::mt19937_64 generator = [] {
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32;
    try {
      std::random_device device;
      seed ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
      seed ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed));
    }
    return std::mt19937_64(seed);
  }();
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string part(8, '0');
  for (char &c : part)
    c = letters[generator() % (sizeof letters - 1)];
  return part;
}

/// Creates a new file exclusively: O_EXCL refuses any existing name, a symbolic link included.
int createExclusive(const std::string &name, int &error) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

class FileStream final : public ByteStream {
public:
  /// A stream on fd. A written stream with a target builds the file under tempName and renames
  /// it to target on a good close; without a target it writes in place.
  FileStream(int fd, OpenMode mode, std::string tempName = {}, std::string target = {})
      : ByteStream(mode), fd_(fd),
        reading_(mode == OpenMode::readBinary || mode == OpenMode::readText),
        tempName_(std::move(tempName)), target_(std::move(target)), buffer_(new char[bufferSize]) {
    // The buffer is left uninitialised, so pages that are never used are never touched. Reads
    // go through it and the line readers scan it directly; writes collect in it and leave in
    // blocks.
    if (!reading_) useWriteBlock(buffer_.get(), bufferSize);
  }
  ~FileStream() override {
    if (fd_ < 0) return;
    if (target_.empty()) {
      close();
      return;
    }
    // Never closed: the file is unfinished and the target keeps what it held.
    ::close(fd_);
    fd_ = -1;
    ::unlink(tempName_.c_str());
  }

  int getByte() override {
    if (readPos_ == readEnd_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[readPos_++]);
  }
  std::size_t read(void *dst, std::size_t n) override {
    auto *out = static_cast<char *>(dst);
    const std::size_t held = std::min(n, readEnd_ - readPos_);
    if (held != 0) std::memcpy(out, buffer_.get() + readPos_, held);
    readPos_ += held;
    if (held == n || fd_ < 0 || !reading_ || readFailed()) return held;
    int error = 0;
    const std::size_t got = readFully(fd_, out + held, n - held, error);
    if (error != 0) setReadFailure(errorText(error));
    return held + got;
  }
  bool seek(std::int64_t offset, SeekFrom from) override {
    flushWrites();
    readPos_ = readEnd_ = 0;
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset),
                               from == SeekFrom::begin ? SEEK_SET : SEEK_END) >= 0;
  }
  std::int64_t tell() override {
    flushWrites();
    const off_t at = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? -1 : at - static_cast<std::int64_t>(readEnd_ - readPos_);
  }
  std::string_view buffered() override {
    if (readPos_ == readEnd_) refill();
    return {buffer_.get() + readPos_, readEnd_ - readPos_};
  }
  void consume(std::size_t n) override { readPos_ += std::min(n, readEnd_ - readPos_); }
  bool close() override {
    if (fd_ < 0) return closedOk_;
    flushWrites();
    bool ok = !writeFailed();
    if (::close(fd_) != 0 && !reading_) {
      ok = false;
      if (failure_.empty()) failure_ = errorText(errno);
    }
    fd_ = -1;
    readPos_ = readEnd_ = 0;
    if (!target_.empty()) {
      if (ok && ::rename(tempName_.c_str(), target_.c_str()) != 0) {
        ok = false;
        failure_ = errorText(errno);
      }
      if (!ok) ::unlink(tempName_.c_str());
    }
    closedOk_ = ok;
    return ok;
  }
  std::string writeFailureReason() const override { return failure_; }

protected:
  std::size_t writeBytes(const void *src, std::size_t n) override {
    if (n == 0 || fd_ < 0) return 0;
    int error = 0;
    const std::size_t put = writeFully(fd_, static_cast<const char *>(src), n, error);
    if (error != 0 && failure_.empty()) failure_ = errorText(error);
    return put;
  }

private:
  bool refill() {
    readPos_ = readEnd_ = 0;
    if (!reading_ || fd_ < 0 || readFailed()) return false;
    for (;;) {
      const ssize_t r = ::read(fd_, buffer_.get(), bufferSize);
      if (r >= 0) {
        readEnd_ = static_cast<std::size_t>(r);
        return readEnd_ != 0;
      }
      if (errno == EINTR) continue;
      setReadFailure(errorText(errno));
      return false;
    }
  }

  static constexpr std::size_t bufferSize = writeBlockSize;
  int fd_;
  bool reading_;
  bool closedOk_ = true;
  std::string tempName_;
  std::string target_;
  std::string failure_;
  std::unique_ptr<char[]> buffer_;
  std::size_t readPos_ = 0;
  std::size_t readEnd_ = 0;
};

std::string_view fileTypeText(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "not a regular file";
}

} // namespace

void RealPlatform::fail(int error) {
  failureReason_ = errorText(error);
  failureWasMissing_ = error == ENOENT;
}

void RealPlatform::fail(std::string reason) {
  failureReason_ = std::move(reason);
  failureWasMissing_ = false;
}

std::unique_ptr<ByteStream> RealPlatform::open(const std::string &name, OpenMode mode) {
  if (mode == OpenMode::readBinary || mode == OpenMode::readText) {
    // Opened without blocking, so that a FIFO without a writer cannot hold the run; only a
    // regular file is then read.
    int fd = -1;
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      fail(errno);
      return nullptr;
    }
    struct stat info {};
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
      if (examined)
        fail(std::string(fileTypeText(info.st_mode)));
      else
        fail(errno);
      ::close(fd);
      return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FileStream>(fd, mode);
  }

  // The new content goes to a fresh file beside the target, which it replaces only when it is
  // complete. A directory or special file of that name is left alone; a symbolic link is
  // replaced itself, never the file it points to.
  struct stat info {};
  if (::lstat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    fail(std::string(fileTypeText(info.st_mode)));
    return nullptr;
  }
  const bool keepMode = ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tempName = name + "." + uniquePart() + ".tmp";
    const int fd = createExclusive(tempName, error);
    if (fd < 0) {
      if (error == EEXIST) continue;
      break;
    }
    // A replaced file keeps its permissions.
    if (keepMode) ::fchmod(fd, info.st_mode & 07777);
    return std::make_unique<FileStream>(fd, mode, std::move(tempName), name);
  }
  fail(error);
  return nullptr;
}

std::unique_ptr<ByteStream> RealPlatform::createUnique(std::string_view prefix,
                                                       std::string_view suffix,
                                                       std::string &createdName) {
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + uniquePart() + std::string(suffix);
    const int fd = createExclusive(name, error);
    if (fd < 0) {
      if (error == EEXIST) continue;
      break;
    }
    createdName = std::move(name);
    return std::make_unique<FileStream>(fd, OpenMode::writeText);
  }
  fail(error);
  return nullptr;
}

bool RealPlatform::remove(const std::string &name) {
  return ::unlink(name.c_str()) == 0;
}

bool RealPlatform::sameFile(const std::string &a, const std::string &b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void RealPlatform::console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void RealPlatform::errorConsole(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) return false;
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  return true;
}
