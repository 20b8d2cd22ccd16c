/*
 * Wraps the POSIX read, write and pread calls in loops that retry after EINTR and continue after
 * partial transfers. sameContent and copyContent build on these to compare two open files or copy
 * one into another.
 */
#include "platform/file_content.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

std::size_t readFully(int fd, char *dst, std::size_t n, int &error) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, dst + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    // A zero return is the end of the file and leaves error untouched; only a negative one records
    // errno.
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
    // A write that takes nothing without failing is reported as EIO, so every short return also
    // sets error.
    error = w < 0 ? errno : EIO;
    break;
  }
  return put;
}

bool readAt(int fd, char *dst, std::size_t n, off_t at) {
  for (std::size_t got = 0; got < n;) {
    const ssize_t r = ::pread(fd, dst + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    // pread leaves the file offset alone; reaching the end before n bytes counts as failure.
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool sameContent(int first, int second, char *room, std::size_t roomSize) {
  struct stat a {};
  struct stat b {};
  if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0 || a.st_size != b.st_size) return false;
  // Each file is read into its own half of room, e.g. a roomSize of 8192 compares 4096 bytes at a
  // time.
  const std::size_t half = roomSize / 2;
  for (off_t at = 0; at < a.st_size;) {
    const auto n =
        static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(half), a.st_size - at));
    if (!readAt(first, room, n, at) || !readAt(second, room + half, n, at)) return false;
    if (std::memcmp(room, room + half, n) != 0) return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

bool copyContent(int from, int to) {
  std::array<char, 1 << 15> block;
  if (::lseek(from, 0, SEEK_SET) < 0) return false;
  for (;;) {
    int error = 0;
    const std::size_t got = readFully(from, block.data(), block.size(), error);
    if (error != 0) return false;
    if (got == 0) return true;
    if (writeFully(to, block.data(), got, error) != got) return false;
  }
}
