#include "platform/held_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t alignment = 64;

} // namespace

HeldOutput::HeldOutput(std::size_t limit)
    : limit_(limit), room_(static_cast<char *>(memory_.allocate(limit, alignment))) {}

HeldOutput::~HeldOutput() {
  memory_.deallocate(room_, limit_, alignment);
}

bool HeldOutput::equalsFile(int fd, char *scratch, std::size_t scratchSize) const {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) != size_)
    return false;
  for (std::size_t at = 0; at < size_;) {
    const std::size_t want = std::min(scratchSize, size_ - at);
    const ssize_t got = ::pread(fd, scratch, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const auto n = static_cast<std::size_t>(got);
    if (std::memcmp(scratch, room_ + at, n) != 0) return false;
    at += n;
  }
  return true;
}
