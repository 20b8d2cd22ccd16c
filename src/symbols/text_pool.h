#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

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
    copyText(place, text);
    free_ += text.size();
    room_ -= text.size();
    return {place, text.size()};
  }
  void release() noexcept;

private:
  /// Copies the text to place. Names, most of the texts kept, are short: two overlapping moves
  /// of a word copy them without a call.
  static void copyText(char *place, std::string_view text) {
    const char *const from = text.data();
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
      copyWords<std::uint64_t>(place, from, size);
    } else if (size >= 4 && size < 8) {
      copyWords<std::uint32_t>(place, from, size);
    } else {
      std::memcpy(place, from, size);
    }
  }
  /// Copies size bytes, one to two words of Word, as the first and the last word.
  template <typename Word> static void copyWords(char *place, const char *from, std::size_t size) {
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(place, &head, sizeof(Word));
    std::memcpy(place + size - sizeof(Word), &tail, sizeof(Word));
  }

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
