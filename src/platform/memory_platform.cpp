#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

class MemoryStream final : public ByteStream {
public:
  MemoryStream(MemoryPlatform &owner, std::string name, OpenMode mode,
               std::vector<std::uint8_t> bytes, std::size_t limit, bool inPlace = false,
               std::size_t readErrorAt = std::numeric_limits<std::size_t>::max())
      : ByteStream(mode), owner_(owner), name_(std::move(name)), bytes_(std::move(bytes)),
        limit_(limit), readErrorAt_(readErrorAt),
        writing_(mode == OpenMode::writeBinary || mode == OpenMode::writeText), inPlace_(inPlace) {
    // Writes collect in a block of the size the real files use, so that they reach the bytes
    // (and meet a write limit) at the same points.
    if (writing_) {
      block_ = std::make_unique<char[]>(writeBlockSize);
      useWriteBlock(block_.get(), writeBlockSize);
    }
  }
  ~MemoryStream() override {
    // An output never closed is unfinished and does not replace the file.
    if (writing_ && !inPlace_) closed_ = true;
    close();
  }

  int getByte() override {
    if (pos_ >= readable()) return -1;
    return bytes_[pos_++];
  }
  std::size_t read(void *dst, std::size_t n) override {
    const std::size_t end = readable();
    const std::size_t count = pos_ >= end ? 0 : std::min(n, end - pos_);
    if (count != 0) std::memcpy(dst, bytes_.data() + pos_, count);
    pos_ += count;
    if (count < n) readable();
    return count;
  }
  bool seek(std::int64_t offset, SeekFrom from) override {
    flushWrites();
    const std::int64_t base =
        from == SeekFrom::begin ? 0 : static_cast<std::int64_t>(bytes_.size());
    if (base + offset < 0) return false;
    pos_ = static_cast<std::size_t>(base + offset);
    return true;
  }
  std::int64_t tell() override {
    flushWrites();
    return static_cast<std::int64_t>(pos_);
  }
  std::string_view buffered() override {
    const std::size_t end = readable();
    if (writing_ || pos_ >= end) return {};
    return {reinterpret_cast<const char *>(bytes_.data()) + pos_, end - pos_};
  }
  void consume(std::size_t n) override {
    const std::size_t end = readable();
    if (!writing_ && pos_ < end) pos_ += std::min(n, end - pos_);
  }
  bool close() override {
    if (closed_) return !writeFailed();
    flushWrites();
    closed_ = true;
    if (writing_ && (inPlace_ || !writeFailed())) owner_.files[name_] = bytes_;
    return !writeFailed();
  }

protected:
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
  bool closed_ = false;
  std::unique_ptr<char[]> block_;
};

} // namespace

std::unique_ptr<ByteStream> MemoryPlatform::open(const std::string &name, OpenMode mode) {
  if (refuseOpen.count(name) != 0) {
    failureReason_ = "Permission denied";
    failureWasMissing_ = false;
    return nullptr;
  }
  const bool writing = mode == OpenMode::writeBinary || mode == OpenMode::writeText;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (auto it = writeLimit.find(name); it != writeLimit.end()) limit = it->second;
  if (writing)
    return std::make_unique<MemoryStream>(*this, name, mode, std::vector<std::uint8_t>(), limit);
  auto it = files.find(name);
  if (it == files.end()) {
    failureReason_ = "No such file or directory";
    failureWasMissing_ = true;
    return nullptr;
  }
  std::size_t errorAt = std::numeric_limits<std::size_t>::max();
  if (auto at = readErrorAt.find(name); at != readErrorAt.end()) errorAt = at->second;
  return std::make_unique<MemoryStream>(*this, name, mode, it->second, limit, false, errorAt);
}

std::unique_ptr<ByteStream> MemoryPlatform::createUnique(std::string_view prefix,
                                                         std::string_view suffix,
                                                         std::string &createdName) {
  std::string name;
  do {
    name = std::string(prefix) + std::to_string(++uniqueCount) + std::string(suffix);
  } while (files.count(name) != 0);
  if (refuseOpen.count(name) != 0) {
    failureReason_ = "Permission denied";
    failureWasMissing_ = false;
    return nullptr;
  }
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (auto it = writeLimit.find(name); it != writeLimit.end()) limit = it->second;
  files[name];
  createdName = name;
  return std::make_unique<MemoryStream>(*this, name, OpenMode::writeText,
                                        std::vector<std::uint8_t>(), limit, true);
}

bool MemoryPlatform::remove(const std::string &name) {
  return files.erase(name) != 0;
}
