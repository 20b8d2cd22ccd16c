/*
 * Supplies and frees the pool's chunks: keep asks startChunk for a fresh chunk whenever the
 * current one lacks room, and the unused tail of the old chunk is left behind. A move hands every
 * chunk to the new pool and leaves the source empty, so only one destructor frees them.
 */
#include "symbols/text_pool.h"

#include <algorithm>

namespace {

// The first chunk is small, for the few comments of a small symbol file; later ones are large
// blocks.
constexpr std::size_t firstChunkSize = std::size_t{1} << 14;
constexpr std::size_t chunkSize = std::size_t{1} << 20;

} // namespace

TextPool::TextPool(TextPool &&other) noexcept
    : memory_(other.memory_), chunks_(std::move(other.chunks_)), free_(other.free_),
      room_(other.room_) {
  other.chunks_.clear();
  other.free_ = nullptr;
  other.room_ = 0;
}

TextPool &TextPool::operator=(TextPool &&other) noexcept {
  if (this != &other) {
    release();
    memory_ = other.memory_;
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
  // Reserving before allocating means the push_back below cannot reallocate and throw, so a chunk
  // once allocated is never lost.
  chunks_.reserve(chunks_.size() + 1);
  chunks_.push_back(Chunk{static_cast<char *>(memory_->allocate(size, 1)), size});
  free_ = chunks_.back().data;
  room_ = size;
}

void TextPool::release() noexcept {
  for (const Chunk &chunk : chunks_)
    memory_->deallocate(chunk.data, chunk.size, 1);
  chunks_.clear();
  free_ = nullptr;
  room_ = 0;
}
