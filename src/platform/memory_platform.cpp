#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

class MemoryStream final : public ByteStream {
public:
  MemoryStream(MemoryPlatform &owner, std::string name, OpenMode mode,
               std::vector<std::uint8_t> bytes, std::size_t limit)
      : ByteStream(mode), owner_(owner), name_(std::move(name)), bytes_(std::move(bytes)),
        limit_(limit), writing_(mode == OpenMode::writeBinary || mode == OpenMode::writeText) {
    // Writes collect in a block of the size the real files use, so that they reach the bytes
    // (and meet a write limit) at the same points.
    if (writing_) {
      block_ = std::make_unique<char[]>(writeBlockSize);
      useWriteBlock(block_.get(), writeBlockSize);
    }
  }
  ~MemoryStream() override { close(); }

  int getByte() override {
    if (pos_ >= bytes_.size()) return -1;
    return bytes_[pos_++];
  }
  std::size_t read(void *dst, std::size_t n) override {
    const std::size_t count = pos_ >= bytes_.size() ? 0 : std::min(n, bytes_.size() - pos_);
    if (count != 0) std::memcpy(dst, bytes_.data() + pos_, count);
    pos_ += count;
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
    if (writing_ || pos_ >= bytes_.size()) return {};
    return {reinterpret_cast<const char *>(bytes_.data()) + pos_, bytes_.size() - pos_};
  }
  void consume(std::size_t n) override {
    if (!writing_ && pos_ < bytes_.size()) pos_ += std::min(n, bytes_.size() - pos_);
  }
  bool close() override {
    if (closed_) return !writeFailed();
    flushWrites();
    closed_ = true;
    if (writing_) owner_.files[name_] = bytes_;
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
  MemoryPlatform &owner_;
  std::string name_;
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  bool writing_;
  bool closed_ = false;
  std::unique_ptr<char[]> block_;
};

} // namespace

std::unique_ptr<ByteStream> MemoryPlatform::open(const std::string &name, OpenMode mode) {
  if (refuseOpen.count(name) != 0) return nullptr;
  const bool writing = mode == OpenMode::writeBinary || mode == OpenMode::writeText;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (auto it = writeLimit.find(name); it != writeLimit.end()) limit = it->second;
  if (writing) {
    files[name].clear();
    return std::make_unique<MemoryStream>(*this, name, mode, std::vector<std::uint8_t>(), limit);
  }
  auto it = files.find(name);
  if (it == files.end()) return nullptr;
  return std::make_unique<MemoryStream>(*this, name, mode, it->second, limit);
}

bool MemoryPlatform::remove(const std::string &name) {
  return files.erase(name) != 0;
}
