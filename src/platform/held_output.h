#pragma once

#include <cstddef>

#include "platform/huge_page_arena.h"

/// The bytes of an output that is to replace an existing file, held in memory instead of written
/// as they come. At the close they are compared with the old file, which is read alone: an equal
/// output then writes nothing at all, and only another one is written, in one piece. The room is
/// one block of the given size, of huge pages where the system has them, touched only as far as
/// it is filled.
class HeldOutput {
public:
  /// Room for at most limit bytes; throws std::bad_alloc.
  explicit HeldOutput(std::size_t limit);
  ~HeldOutput();
  HeldOutput(const HeldOutput &) = delete;
  HeldOutput &operator=(const HeldOutput &) = delete;

  /// Where the next bytes go, and how many still fit.
  char *end() { return room_ + size_; }
  std::size_t left() const { return limit_ - size_; }
  /// Takes n more bytes, put at end().
  void grow(std::size_t n) { size_ += n; }
  const char *data() const { return room_; }
  std::size_t size() const { return size_; }

  /// True when the file at fd holds exactly these bytes; reads it with pread through scratch.
  bool equalsFile(int fd, char *scratch, std::size_t scratchSize) const;

private:
  HugePageArena memory_;
  std::size_t limit_;
  char *room_;
  std::size_t size_ = 0;
};
