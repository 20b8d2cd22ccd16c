/*
 * Backs MemoryPlatform's file operations with in-memory streams. open picks a stream by name:
 * standard output and input first, then, after links are resolved, devices, written files and read
 * files; refusals, run clashes and missing files set the failure reason and return nullptr. A
 * MemoryStream gathers its bytes in a vector and on close hands them on by its Destination:
 * through commitOutput for replaced files, straight into files for createUnique's, or appended to
 * device or console text. identityOf gives each resolved name a stable made-up inode so runFiles_
 * can tell which files the run read or wrote.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

/// Where a written stream's bytes go.
enum class Destination : std::uint8_t {
  replace,        ///< the file of its name, on a good close
  inPlace,        ///< the file of its name, however the stream ends (createUnique)
  device,         ///< appended to deviceBytes
  standardOutput, ///< appended to the console's standard output
};

// One open file in memory: reads walk bytes_ from pos_, writes reach it through the base class's
// write block and writeBytes, and close decides where the bytes end up.
class MemoryStream final : public ByteStream {
public:
  MemoryStream(MemoryPlatform &owner, std::string name, OpenMode mode,
               std::vector<std::uint8_t> bytes, std::size_t limit,
               Destination destination = Destination::replace,
               std::size_t readErrorAt = std::numeric_limits<std::size_t>::max())
      : ByteStream(mode), owner_(owner), name_(std::move(name)), bytes_(std::move(bytes)),
        limit_(limit), readErrorAt_(readErrorAt),
        writing_(mode == OpenMode::writeBinary || mode == OpenMode::writeText),
        inPlace_(destination != Destination::replace), destination_(destination) {
    // Writes collect in a block of the size the real files use, so that they reach the bytes
    // (and meet a write limit) at the same points.
    if (writing_) {
      block_ = std::make_unique<char[]>(writeBlockSize);
      useWriteBlock(block_.get(), writeBlockSize);
    }
  }
  // Setting closed_ first makes close() return early, so an unclosed replace output's bytes are
  // dropped while other destinations still deliver theirs.
  ~MemoryStream() override {
    // An output never closed is unfinished and does not replace the file.
    if (writing_ && !inPlace_) closed_ = true;
    close();
  }

  int getByte() override {
    if (pos_ >= readable()) return -1;
    return bytes_[pos_++];
  }
  // Reads stop at the readable end: file end or the injected error point.
  std::size_t read(void *dst, std::size_t n) override {
    const std::size_t end = readable();
    const std::size_t count = pos_ >= end ? 0 : std::min(n, end - pos_);
    if (count != 0) std::memcpy(dst, bytes_.data() + pos_, count);
    pos_ += count;
    // A short read asks readable() again with the advanced pos_, so reaching the error point
    // records it: error at 5, pos 0, n 10 copies 5, then the failure is set.
    if (count < n) readable();
    return count;
  }
  // Pending block writes are flushed first so bytes_.size() includes them for end-relative seeks.
  bool seek(std::int64_t offset, SeekFrom from) override {
    flushWrites();
    const std::int64_t base =
        from == SeekFrom::begin ? 0 : static_cast<std::int64_t>(bytes_.size());
    // Only negative positions are refused; a position past the end is kept, and writeBytes
    // zero-fills the gap.
    if (base + offset < 0) return false;
    pos_ = static_cast<std::size_t>(base + offset);
    return true;
  }
  // Flushing first makes pos_ count bytes still in the write block.
  std::int64_t tell() override {
    flushWrites();
    return static_cast<std::int64_t>(pos_);
  }
  // Readers get a view straight into bytes_ up to the readable end; empty while writing.
  std::string_view buffered() override {
    const std::size_t end = readable();
    if (writing_ || pos_ >= end) return {};
    return {reinterpret_cast<const char *>(bytes_.data()) + pos_, end - pos_};
  }
  void consume(std::size_t n) override {
    const std::size_t end = readable();
    if (!writing_ && pos_ < end) pos_ += std::min(n, end - pos_);
  }
  // A second close only repeats the outcome: false if a write failed or commitOutput left a
  // reason.
  bool close() override {
    if (closed_) return !writeFailed() && failure_.empty();
    // Flushed before closed_ is set, because writeBytes takes nothing once the stream is closed.
    flushWrites();
    closed_ = true;
    if (!writing_) return true;
    switch (destination_) {
    case Destination::inPlace:
      owner_.files[name_] = bytes_;
      break;
    case Destination::device:
      owner_.deviceBytes[name_].append(bytes_.begin(), bytes_.end());
      break;
    case Destination::standardOutput:
      owner_.out.append(bytes_.begin(), bytes_.end());
      break;
    case Destination::replace:
      // After a failed write, commitOutput is skipped, the old file stays and close returns false.
      if (!writeFailed()) return owner_.commitOutput(name_, bytes_, failure_);
      break;
    }
    return !writeFailed();
  }
  std::string writeFailureReason() const override { return failure_; }
  // Only a still-open createUnique stream can turn into a reader: its bytes are stored now and
  // read from the start.
  bool rewindForReading() override {
    if (destination_ != Destination::inPlace || closed_ || !flushWrites()) return false;
    owner_.files[name_] = bytes_;
    writing_ = false;
    pos_ = 0;
    return true;
  }

protected:
  // Writes at pos_, overwriting what is there and appending the rest; total size is capped by
  // limit_, so limit 8 with 6 bytes held takes 2 of 5.
  std::size_t writeBytes(const void *src, std::size_t n) override {
    if (!writing_ || closed_) return 0;
    const std::size_t room = limit_ > bytes_.size() ? limit_ - bytes_.size() : 0;
    const std::size_t count = std::min(n, room);
    const auto *p = static_cast<const std::uint8_t *>(src);
    if (pos_ > bytes_.size()) bytes_.resize(pos_, 0);
    const std::size_t overwritten = std::min(count, bytes_.size() - pos_);
    std::copy(p, p + overwritten, bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
    bytes_.insert(bytes_.end(), p + overwritten, p + count);
    pos_ += count;
    return count;
  }

private:
  /// End of the bytes a read can reach: the file's end, or the point of an injected read error,
  /// which a read that gets there records.
  std::size_t readable() {
    if (readErrorAt_ >= bytes_.size()) return bytes_.size();
    // Recorded only once pos_ reaches the point, so reads before it succeed.
    if (pos_ >= readErrorAt_ && !readFailed()) setReadFailure("Input/output error");
    return readErrorAt_;
  }

  MemoryPlatform &owner_;
  std::string name_;
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  std::size_t readErrorAt_;
  bool writing_;
  bool inPlace_;
  Destination destination_;
  std::string failure_;
  bool closed_ = false;
  // Owns the write block given to the base in the constructor; the destructor's close runs before
  // members are destroyed, so the block is still there for the last flush.
  std::unique_ptr<char[]> block_;
};

} // namespace

// Strips leading "./" and follows links for at most 40 hops, so a loop ends instead of spinning;
// a→"./b", b→c resolves "a" to "c".
std::string MemoryPlatform::resolve(const std::string &name) const {
  std::string path = name;
  for (int depth = 0; depth < 40; ++depth) {
    while (path.starts_with("./"))
      path.erase(0, 2);
    auto link = links.find(path);
    if (link == links.end()) break;
    path = link->second;
  }
  return path;
}

// Numbers names from 1 on first use; the device part is always 0. Erasing a name from inodes_
// makes its next identity a fresh number.
FileIdentity MemoryPlatform::identityOf(const std::string &resolved) {
  auto [it, added] = inodes_.try_emplace(resolved, 0);
  if (added) it->second = ++lastInode_;
  return FileIdentity{0, it->second};
}

bool MemoryPlatform::commitOutput(const std::string &name, std::vector<std::uint8_t> bytes,
                                  std::string &failure) {
  auto old = files.find(name);
  if (old != files.end()) {
    // A non-empty clash from runFiles_ refuses the commit and becomes the failure text.
    if (const std::string_view clash = runFiles_.clash(identityOf(name)); !clash.empty()) {
      failure = clash;
      return false;
    }
    // Equal content skips the backup and falls through to the plain store below.
    if (old->second != bytes) {
      const std::string backupName = name + "~";
      // An existing backup is overwritten only when runFiles_ has no clash for it; the failure
      // then names the backup.
      if (files.count(backupName) != 0) {
        if (const std::string_view clash = runFiles_.clash(identityOf(backupName));
            !clash.empty()) {
          failure = backupName + " " + std::string(clash);
          return false;
        }
      }
      files[backupName] = std::move(old->second);
      // The old file goes on under the backup's name; the new one is a file of its own.
      inodes_[backupName] = identityOf(name).inode;
      inodes_.erase(name);
      files[name] = std::move(bytes);
      runFiles_.noteWritten(identityOf(name));
      reportKept(name, backupName);
      return true;
    }
  }
  // A new name or unchanged content: stored with no backup, and given a fresh identity.
  inodes_.erase(name);
  files[name] = std::move(bytes);
  runFiles_.noteWritten(identityOf(name));
  return true;
}

std::unique_ptr<ByteStream> MemoryPlatform::open(const std::string &given, OpenMode mode) {
  // Checked on the given name, before links are followed.
  if (refuseOpen.count(given) != 0) {
    failureReason_ = "Permission denied";
    failureWasMissing_ = false;
    return nullptr;
  }
  const bool writing = mode == OpenMode::writeBinary || mode == OpenMode::writeText;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  // Write limits are looked up by the given name, not the resolved one.
  if (auto it = writeLimit.find(given); it != writeLimit.end()) limit = it->second;
  if (writing && !standardOutputName().empty() && given == standardOutputName())
    return std::make_unique<MemoryStream>(*this, given, mode, std::vector<std::uint8_t>(), limit,
                                          Destination::standardOutput);
  if (!writing && !standardInputName().empty() && given == standardInputName())
    return std::make_unique<MemoryStream>(
        *this, given, mode, std::vector<std::uint8_t>(standardInput.begin(), standardInput.end()),
        limit);
  const std::string name = resolve(given);
  // Devices are matched after resolving, so a link to a device writes to it.
  if (writing && devices.count(name) != 0)
    return std::make_unique<MemoryStream>(*this, name, mode, std::vector<std::uint8_t>(), limit,
                                          Destination::device);
  if (writing) {
    // Only an existing file is checked for a clash; a new name is first numbered at commit.
    if (files.count(name) != 0) {
      if (const std::string_view clash = runFiles_.clash(identityOf(name)); !clash.empty()) {
        failureReason_ = clash;
        failureWasMissing_ = false;
        return nullptr;
      }
    }
    // Nothing is stored until the stream's close commits it.
    return std::make_unique<MemoryStream>(*this, name, mode, std::vector<std::uint8_t>(), limit);
  }
  auto it = files.find(name);
  if (it == files.end()) {
    failureReason_ =
        devices.count(name) != 0 ? "is a device, not a regular file" : "No such file or directory";
    // Only an absent name counts as missing; a device is a different failure.
    failureWasMissing_ = devices.count(name) == 0;
    return nullptr;
  }
  runFiles_.noteRead(identityOf(name));
  std::size_t errorAt = std::numeric_limits<std::size_t>::max();
  if (auto at = readErrorAt.find(given); at != readErrorAt.end()) errorAt = at->second;
  // it->second is copied into the stream, so later changes to files do not reach this reader.
  return std::make_unique<MemoryStream>(*this, name, mode, it->second, limit, Destination::replace,
                                        errorAt);
}

std::unique_ptr<ByteStream> MemoryPlatform::createUnique(std::string_view prefix,
                                                         std::string_view suffix,
                                                         std::string &createdName) {
  std::string name;
  // Counts on until a name not in files: with "t1.s" taken, prefix "t" and suffix ".s" give
  // "t2.s".
  do {
    name = std::string(prefix) + std::to_string(++uniqueCount) + std::string(suffix);
  } while (files.count(name) != 0);
  // Refused after a number is used, so a refused name still uses up its count.
  if (refuseOpen.count(name) != 0) {
    failureReason_ = "Permission denied";
    failureWasMissing_ = false;
    return nullptr;
  }
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (auto it = writeLimit.find(name); it != writeLimit.end()) limit = it->second;
  // Creates the file empty at once, so the name is taken before close and the next call skips it.
  files[name];
  temporaries_.insert(name);
  createdName = name;
  return std::make_unique<MemoryStream>(*this, name, OpenMode::writeText,
                                        std::vector<std::uint8_t>(), limit, Destination::inPlace);
}

// Resolves first, so a link removes its target, not the link; false only when no such file exists.
bool MemoryPlatform::remove(const std::string &name) {
  temporaries_.erase(resolve(name));
  inodes_.erase(resolve(name));
  return files.erase(resolve(name)) != 0;
}
