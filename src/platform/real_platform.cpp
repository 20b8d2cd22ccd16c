#include "platform/real_platform.h"

#include "platform/file_content.h"
#include "platform/held_output.h"
#include "platform/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string errorText(int error) {
  return std::strerror(error);
}

// ---- Names -------------------------------------------------------------------------------------

/// The folder part of a name, with its closing "/"; empty for a name in the working folder.
std::string folderOf(const std::string &name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/// Longest name the folder takes for one of its entries.
std::size_t longestNameIn(const std::string &folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

constexpr std::string_view temporarySuffix = ".tmp";
/// "." and the unique part before the suffix.
constexpr std::size_t uniqueLength = 9;

/// A temporary name beside target: "NAME.XXXXXXXX.tmp", with NAME (the last part of target)
/// cut where the whole would be longer than the folder allows.
std::string temporaryNameFor(const std::string &target) {
  const std::string folder = folderOf(target);
  std::string base = target.substr(folder.size());
  const std::size_t room = longestNameIn(folder) - uniqueLength - temporarySuffix.size();
  if (base.size() > room) base.resize(room);
  return folder + base + "." + uniquePart() + std::string(temporarySuffix);
}

/// Where a chain of symbolic links ends: a name that is no link (it may not exist). The name
/// itself when it is no link or the chain is too long or cannot be read.
std::string linkTarget(const std::string &name) {
  std::string path = name;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return name;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : folderOf(path) + target;
  }
  return name;
}

FileIdentity identityOf(const struct stat &info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

/// Creates a new file exclusively: O_EXCL refuses any existing name, a symbolic link included.
int createExclusive(const std::string &name, int &error) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

/// Creates a new file beside target under a temporary name, entered in the signal table.
int createTemporaryFor(const std::string &target, std::string &tempName, int &slot, int &error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = temporaryNameFor(target);
    // Entered before it exists, so that no moment leaves it behind a signal.
    slot = enterTemporary(tempName);
    const int fd = createExclusive(tempName, error);
    if (fd >= 0) return fd;
    leaveTemporary(slot);
    slot = -1;
    if (error != EEXIST) break;
  }
  return -1;
}

/// How a stream treats its descriptor.
enum class StreamKind : std::uint8_t {
  read,     ///< a file that is read
  replace,  ///< a temporary that replaces its target on a good close
  straight, ///< written as it is: a device, FIFO, terminal, or standard output
  inPlace,  ///< a new file of its own (createUnique), kept however it ends
};

class FileStream final : public ByteStream {
public:
  /// mayHold: a replacing stream whose target exists holds what it writes (HeldOutput) once it
  /// has more than a block.
  FileStream(int fd, OpenMode mode, StreamKind kind, RealPlatform *owner = nullptr,
             std::string tempName = {}, std::string target = {}, int slot = -1,
             bool mayHold = false)
      : ByteStream(mode), fd_(fd), kind_(kind), reading_(kind == StreamKind::read),
        mayHold_(mayHold), owner_(owner), tempName_(std::move(tempName)),
        target_(std::move(target)), slot_(slot),
        bufferSize_(reading_ ? readBlockSize : writeBlockSize), buffer_(new char[bufferSize_]) {
    // The buffer is left uninitialised, so pages that are never used are never touched. Reads
    // go through it and the line readers scan it directly; writes collect in it and leave in
    // blocks.
    if (!reading_) useWriteBlock(buffer_.get(), bufferSize_);
  }
  ~FileStream() override {
    if (fd_ < 0) return;
    if (kind_ != StreamKind::replace) {
      close();
      return;
    }
    // Never closed: the file is unfinished and the target keeps what it held.
    ::close(fd_);
    fd_ = -1;
    ::unlink(tempName_.c_str());
    leaveTemporary(slot_);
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
    if (held_) spill();
    readPos_ = readEnd_ = 0;
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset),
                               from == SeekFrom::begin ? SEEK_SET : SEEK_END) >= 0;
  }
  std::int64_t tell() override {
    flushWrites();
    if (held_) spill();
    const off_t at = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? -1 : at - static_cast<std::int64_t>(readEnd_ - readPos_);
  }
  std::string_view buffered() override {
    if (readPos_ == readEnd_) refill();
    return {buffer_.get() + readPos_, readEnd_ - readPos_};
  }
  void consume(std::size_t n) override { readPos_ += std::min(n, readEnd_ - readPos_); }
  bool rewindForReading() override {
    if (kind_ != StreamKind::inPlace || fd_ < 0) return false;
    if (!flushWrites() || writeFailed()) return false;
    if (::lseek(fd_, 0, SEEK_SET) < 0) return false;
    reading_ = true;
    readPos_ = readEnd_ = 0;
    return true;
  }
  bool close() override {
    if (fd_ < 0) return closedOk_;
    closing_ = true;
    if (!reading_) flushWrites();
    bool ok = !writeFailed();
    if (kind_ == StreamKind::replace) {
      if (ok) ok = replaceTarget();
      held_.reset();
      if (fd_ >= 0) ::close(fd_);
      if (!ok) ::unlink(tempName_.c_str());
      leaveTemporary(slot_);
    } else if (::close(fd_) != 0 && !reading_) {
      ok = false;
      if (failure_.empty()) failure_ = errorText(errno);
    }
    fd_ = -1;
    readPos_ = readEnd_ = 0;
    closedOk_ = ok;
    return ok;
  }
  std::string writeFailureReason() const override { return failure_; }

protected:
  std::size_t writeBytes(const void *src, std::size_t n) override {
    if (n == 0 || fd_ < 0) return 0;
    const auto *bytes = static_cast<const char *>(src);
    if (held_) return holdMore(bytes, n);
    // A full first block of an output that replaces a file: from here on it is held.
    if (mayHold_ && !closing_ && bytes == buffer_.get() && startHolding(bytes, n)) return n;
    int error = 0;
    const std::size_t put = writeFully(fd_, static_cast<const char *>(src), n, error);
    if (error != 0 && failure_.empty()) failure_ = errorText(error);
    return put;
  }

private:
  /// Most a replacing stream holds; a larger output is written as it comes from there on.
  static constexpr std::size_t holdLimit = std::size_t{16} << 20;

  bool startHolding(const char *bytes, std::size_t n) {
    mayHold_ = false;
    try {
      held_ = std::make_unique<HeldOutput>(holdLimit);
    } catch (const std::bad_alloc &) {
      return false;
    }
    std::memcpy(held_->end(), bytes, n);
    held_->grow(n);
    useWriteBlock(held_->end(), held_->left());
    return true;
  }

  /// The held room's filled block, or bytes from elsewhere (a large write straight from the
  /// caller), which send everything held out first.
  std::size_t holdMore(const char *bytes, std::size_t n) {
    if (bytes != held_->end()) return spill() ? writeBytes(bytes, n) : 0;
    held_->grow(n);
    if (closing_ || held_->left() != 0) {
      useWriteBlock(held_->end(), held_->left());
      return n;
    }
    return spill() ? n : 0;
  }

  /// Writes what is held and goes on writing as the bytes come; false when the write failed.
  bool spill() {
    int error = 0;
    const std::size_t size = held_->size();
    const bool written = writeFully(fd_, held_->data(), size, error) == size;
    if (!written && failure_.empty()) failure_ = errorText(error);
    held_.reset();
    useWriteBlock(buffer_.get(), bufferSize_);
    return written;
  }

  /// An output equal to the file it replaces leaves that file where it is, with the time of
  /// this write, and the temporary goes: the name keeps its file, its links and its owner. Only
  /// for a file of one name that the run may mark as written; otherwise the output replaces it
  /// as any other.
  bool keepReplaced(int old, const struct stat &info) {
    struct stat named {};
    if (info.st_nlink != 1 || ::lstat(target_.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_ino != info.st_ino || named.st_dev != info.st_dev)
      return false;
    if (::futimens(old, nullptr) != 0) return false;
    ::close(fd_);
    fd_ = -1;
    ::unlink(tempName_.c_str());
    owner_->runFiles().noteWritten(identityOf(info));
    return true;
  }

  bool failWith(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    return false;
  }

  /// Puts the complete temporary in the target's place. An existing target of other content is
  /// kept as "TARGET~" first, by a second name made for it and renamed over any older one, so
  /// that the target's name always holds the old or the new file.
  bool replaceTarget() {
    struct stat info {};
    std::string backupName;
    int old = -1;
    if (::stat(target_.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) return failWith("is no longer a regular file");
      if (const std::string_view clash = owner_->runFiles().clash(identityOf(info)); !clash.empty())
        return failWith(std::string(clash));
      do {
        old = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      } while (old < 0 && errno == EINTR);
      struct stat opened {};
      // A held output is compared with the old file alone; the buffer is free for that.
      const bool same = old >= 0 && (held_ ? held_->equalsFile(old, buffer_.get(), bufferSize_)
                                           : sameContent(fd_, old, buffer_.get(), bufferSize_));
      if (same && ::fstat(old, &opened) == 0 && opened.st_ino == info.st_ino &&
          opened.st_dev == info.st_dev && keepReplaced(old, info)) {
        ::close(old);
        return true;
      }
      if (old >= 0 && !same) backupName = target_ + "~";
    }
    if (held_ && !spill()) {
      if (old >= 0) ::close(old);
      return false;
    }
    const bool kept = !backupName.empty() && keepOld(old, backupName);
    if (old >= 0) ::close(old);
    if (!backupName.empty() && !kept) return false;
    struct stat written {};
    const bool known = ::fstat(fd_, &written) == 0;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return failWith(errorText(errno));
    if (::rename(tempName_.c_str(), target_.c_str()) != 0) return failWith(errorText(errno));
    if (known) owner_->runFiles().noteWritten(identityOf(written));
    if (kept) owner_->tellKept(target_, backupName);
    return true;
  }

  /// Makes backupName hold the target's old content: a second link to it, or a copy where the
  /// file system has no links, built under a temporary name and renamed over an older backup.
  bool keepOld(int old, const std::string &backupName) {
    const std::string folder = folderOf(backupName);
    if (backupName.size() - folder.size() > longestNameIn(folder))
      return failWith("no room for the name of the backup " + backupName);
    struct stat info {};
    if (::lstat(backupName.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return failWith(backupName + " is not a regular file");
      if (::stat(backupName.c_str(), &info) == 0) {
        if (const std::string_view clash = owner_->runFiles().clash(identityOf(info));
            !clash.empty())
          return failWith(backupName + " " + std::string(clash));
      }
    }
    std::string tempName;
    int slot = -1;
    bool made = false;
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
      tempName = temporaryNameFor(backupName);
      slot = enterTemporary(tempName);
      if (::link(target_.c_str(), tempName.c_str()) == 0) {
        made = true;
        break;
      }
      const int linkError = errno;
      leaveTemporary(slot);
      slot = -1;
      if (linkError == EEXIST) continue;
      // No links here: a copy of the old content.
      int error = 0;
      const int copy = createTemporaryFor(backupName, tempName, slot, error);
      if (copy < 0) return failWith("cannot keep the old file: " + errorText(error));
      made = old >= 0 && copyContent(old, copy);
      if (::close(copy) != 0) made = false;
      if (!made) {
        ::unlink(tempName.c_str());
        leaveTemporary(slot);
        return failWith("cannot keep the old file as " + backupName);
      }
    }
    if (!made) return failWith("cannot keep the old file as " + backupName);
    const bool renamed = ::rename(tempName.c_str(), backupName.c_str()) == 0;
    const int error = errno;
    if (!renamed) ::unlink(tempName.c_str());
    leaveTemporary(slot);
    if (!renamed)
      return failWith("cannot keep the old file as " + backupName + ": " + errorText(error));
    return true;
  }

  bool refill() {
    readPos_ = readEnd_ = 0;
    if (!reading_ || fd_ < 0 || readFailed()) return false;
    for (;;) {
      const ssize_t r = ::read(fd_, buffer_.get(), bufferSize_);
      if (r >= 0) {
        readEnd_ = static_cast<std::size_t>(r);
        return readEnd_ != 0;
      }
      if (errno == EINTR) continue;
      setReadFailure(errorText(errno));
      return false;
    }
  }

  /// A stream that only reads takes smaller blocks: each page of a buffer costs a fault when it
  /// is first filled, and a reader gains nothing from blocks larger than this.
  static constexpr std::size_t readBlockSize = std::size_t{1} << 14;
  int fd_;
  StreamKind kind_;
  bool reading_;
  bool mayHold_;
  bool closing_ = false;
  bool closedOk_ = true;
  RealPlatform *owner_;
  std::string tempName_;
  std::string target_;
  int slot_;
  std::string failure_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<HeldOutput> held_; ///< what a replacing stream holds instead of writing it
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
  if (mode != OpenMode::readBinary && mode != OpenMode::readText) return openForWriting(name, mode);
  if (!standardInputName().empty() && name == standardInputName()) {
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
      fail(errno);
      return nullptr;
    }
    // A file redirected to standard input is one the run reads: no output replaces it.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) runFiles_.noteRead(identityOf(info));
    return std::make_unique<FileStream>(fd, mode, StreamKind::read);
  }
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
  runFiles_.noteRead(identityOf(info));
  return std::make_unique<FileStream>(fd, mode, StreamKind::read);
}

std::unique_ptr<ByteStream> RealPlatform::openForWriting(const std::string &name, OpenMode mode) {
  if (!standardOutputName().empty() && name == standardOutputName()) {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
      fail(errno);
      return nullptr;
    }
    std::fflush(stdout);
    return std::make_unique<FileStream>(fd, mode, StreamKind::straight);
  }
  struct stat info {};
  const bool exists = ::stat(name.c_str(), &info) == 0;
  if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode))) {
    // A device, FIFO or terminal takes the bytes as they come; renaming over it would put a
    // regular file in its place. A FIFO nobody reads would hold the run: it is refused.
    int fd = -1;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENXIO)
        fail(std::string("is a FIFO that nobody reads"));
      else
        fail(errno);
      return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FileStream>(fd, mode, StreamKind::straight);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    fail(std::string(fileTypeText(info.st_mode)));
    return nullptr;
  }
  if (exists) {
    if (const std::string_view clash = runFiles_.clash(identityOf(info)); !clash.empty()) {
      fail(std::string(clash));
      return nullptr;
    }
  }
  // The new content goes to a fresh file beside the file the name leads to, which it replaces
  // only when it is complete; a link stays a link.
  const std::string target = linkTarget(name);
  std::string tempName;
  int slot = -1;
  int error = 0;
  const int fd = createTemporaryFor(target, tempName, slot, error);
  if (fd < 0) {
    fail(error);
    return nullptr;
  }
  // A replaced file keeps its permissions.
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  return std::make_unique<FileStream>(fd, mode, StreamKind::replace, this, std::move(tempName),
                                      target, slot, exists);
}

std::unique_ptr<ByteStream> RealPlatform::createUnique(std::string_view prefix,
                                                       std::string_view suffix,
                                                       std::string &createdName) {
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + uniquePart() + std::string(suffix);
    const int slot = enterTemporary(name);
    const int fd = createExclusive(name, error);
    if (fd < 0) {
      leaveTemporary(slot);
      if (error == EEXIST) continue;
      break;
    }
    createdName = std::move(name);
    // A file of the run's own: a signal removes it; remove() leaves the table's slot.
    return std::make_unique<FileStream>(fd, OpenMode::writeText, StreamKind::inPlace);
  }
  fail(error);
  return nullptr;
}

bool RealPlatform::remove(const std::string &name) {
  leaveTemporaryNamed(name);
  return ::unlink(name.c_str()) == 0;
}

void RealPlatform::removeTemporaries() {
  removeEnteredTemporaries();
}

bool RealPlatform::sameFile(const std::string &a, const std::string &b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void RealPlatform::standardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void RealPlatform::standardError(std::string_view text) {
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
  removeTemporariesOnSignals();
  return true;
}
