#pragma once

#include <cstddef>
#include <cstring>

/// Copies count bytes to `to` and returns the end of the copy. Most texts the tools copy (names,
/// mnemonics, operands) are short: up to sixteen bytes are copied as two fixed-size blocks that
/// may overlap, which compile to plain loads and stores instead of a library call. A count of 0
/// reads nothing, since a view of nothing may hold no pointer. The two ranges must not overlap.
inline char *copyShort(char *to, const char *from, std::size_t count) {
  if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count != 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
  return to + count;
}
