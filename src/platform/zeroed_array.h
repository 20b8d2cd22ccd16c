#pragma once

#include <cstddef>
#include <memory_resource>
#include <type_traits>
#include <utility>

/// A block of bytes that all read zero, from memory; throws std::bad_alloc. The blocks of a
/// HugePageArena that are fresh mappings are zero already and are not cleared a second time; a
/// block from anywhere else is cleared.
void *allocateZeroed(std::pmr::memory_resource &memory, std::size_t bytes, std::size_t alignment);

/// A fixed number of numbers, all zero when made, in one block from a memory resource: the
/// tables of one slot per address or per name of a run, which a vector would clear after the
/// system has cleared their fresh pages already.
template <typename T> class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
  explicit ZeroedArray(std::pmr::memory_resource *memory) : memory_(memory) {}
  ZeroedArray(ZeroedArray &&other) noexcept
      : memory_(other.memory_), data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  ZeroedArray &operator=(ZeroedArray &&other) noexcept {
    ZeroedArray(std::move(other)).swap(*this);
    return *this;
  }
  ZeroedArray(const ZeroedArray &) = delete;
  ZeroedArray &operator=(const ZeroedArray &) = delete;
  ~ZeroedArray() { release(); }

  /// count zero elements in place of the present ones; throws std::bad_alloc (nothing changes
  /// then).
  void assignZeroed(std::size_t count) {
    void *const block = allocateZeroed(*memory_, count * sizeof(T), alignof(T));
    release();
    data_ = static_cast<T *>(block);
    size_ = count;
  }
  /// Gives the block back; the array is empty then.
  void release() noexcept {
    if (data_ != nullptr) memory_->deallocate(data_, size_ * sizeof(T), alignof(T));
    data_ = nullptr;
    size_ = 0;
  }
  void swap(ZeroedArray &other) noexcept {
    std::swap(memory_, other.memory_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  std::pmr::memory_resource *memory() const { return memory_; }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  T &operator[](std::size_t index) { return data_[index]; }
  const T &operator[](std::size_t index) const { return data_[index]; }

private:
  std::pmr::memory_resource *memory_;
  T *data_ = nullptr;
  std::size_t size_ = 0;
};
