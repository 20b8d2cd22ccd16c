#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "platform/short_copy.h"

/// Holds the text of label names and comments in a few large chunks that never move, so that
/// the tens of thousands of labels of a large symbol file cost neither a heap block each nor
/// fresh pages of heap one by one.
class TextPool {
public:
  explicit TextPool(std::pmr::memory_resource *memory = std::pmr::get_default_resource())
      : memory_(memory) {}
  TextPool(TextPool &&other) noexcept;
  TextPool &operator=(TextPool &&other) noexcept;
  TextPool(const TextPool &) = delete;
  TextPool &operator=(const TextPool &) = delete;
  ~TextPool() { release(); }

  /// A copy of text that stays in place until release; throws std::bad_alloc.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (room_ < text.size()) startChunk(text.size());
    char *const place = free_;
    copyShort(place, text.data(), text.size());
    free_ += text.size();
    room_ -= text.size();
    return {place, text.size()};
  }
  void release() noexcept;

private:
  struct Chunk {
    char *data;
    std::size_t size;
  };
  void startChunk(std::size_t atLeast);

  /// Where the chunks come from.
  std::pmr::memory_resource *memory_;
  std::vector<Chunk> chunks_;
  char *free_ = nullptr; ///< the unused rest of the last chunk
  std::size_t room_ = 0;
};
