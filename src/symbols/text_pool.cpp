#include "symbols/text_pool.h"

#include <algorithm>

#include "platform/large_block.h"

namespace {

// The first chunk is small, for the few comments of a small symbol file; later ones are large
// blocks.
constexpr std::size_t firstChunkSize = std::size_t{1} << 14;
constexpr std::size_t chunkSize = std::size_t{1} << 20;

} // namespace

TextPool::TextPool(TextPool &&other) noexcept
    : chunks_(std::move(other.chunks_)), free_(other.free_), room_(other.room_) {
  other.chunks_.clear();
  other.free_ = nullptr;
  other.room_ = 0;
}

TextPool &TextPool::operator=(TextPool &&other) noexcept {
  if (this != &other) {
    release();
    chunks_ = std::move(other.chunks_);
    free_ = other.free_;
    room_ = other.room_;
    other.chunks_.clear();
    other.free_ = nullptr;
    other.room_ = 0;
  }
  return *this;
}

void TextPool::startChunk(std::size_t atLeast) {
  const std::size_t size = std::max(chunks_.empty() ? firstChunkSize : chunkSize, atLeast);
  chunks_.reserve(chunks_.size() + 1);
  LargeBlockAllocator<char> allocator;
  chunks_.push_back(Chunk{allocator.allocate(size), size});
  free_ = chunks_.back().data;
  room_ = size;
}

void TextPool::release() noexcept {
  LargeBlockAllocator<char> allocator;
  for (const Chunk &chunk : chunks_)
    allocator.deallocate(chunk.data, chunk.size);
  chunks_.clear();
  free_ = nullptr;
  room_ = 0;
}
