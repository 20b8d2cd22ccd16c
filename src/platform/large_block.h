#pragma once

#include <cstddef>
#include <new>

// Sanitizer builds keep the ordinary heap, whose blocks the sanitizer watches.
#if defined(__SANITIZE_ADDRESS__)
#define SC_ORDINARY_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SC_ORDINARY_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(SC_ORDINARY_HEAP)
/// Large blocks are whole mappings that may be backed by huge pages; otherwise they come from
/// the ordinary heap, where reserving room ahead is not free.
inline constexpr bool largeBlocksAreMappings = true;
#else
inline constexpr bool largeBlocksAreMappings = false;
#endif

/// Zeroed memory for the large tables of a run (label entries, address indexes). Where the
/// system allows, the block is asked to be backed by huge pages: a dense 64 KiB image fills
/// tables of megabytes, and on machines where a page fault is dear (virtual machines) one fault
/// per 2 MiB instead of one per 4 KiB saves more time than any code path. Blocks up to 1 MiB
/// share such pages. nullptr on failure.
void *allocateLargeBlock(std::size_t bytes);
/// Returns a block from allocateLargeBlock; bytes is the size it was asked for.
void freeLargeBlock(void *block, std::size_t bytes) noexcept;

/// Blocks from this size on come from allocateLargeBlock; smaller ones from operator new.
inline constexpr std::size_t largeBlockThreshold = std::size_t{1} << 16;

/// Allocator for containers that can grow large: large requests go to allocateLargeBlock.
template <typename T> struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U> &) noexcept {}

  T *allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < largeBlockThreshold || !largeBlocksAreMappings)
      return static_cast<T *>(::operator new(bytes));
    void *block = allocateLargeBlock(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T *>(block);
  }
  void deallocate(T *block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < largeBlockThreshold || !largeBlocksAreMappings)
      ::operator delete(block);
    else
      freeLargeBlock(block, bytes);
  }

  template <typename U> bool operator==(const LargeBlockAllocator<U> &) const noexcept {
    return true;
  }
};

/// A fixed array of zero-valued T (an integer type), from allocateLargeBlock when large and the
/// ordinary heap otherwise.
template <typename T> class ZeroedArray {
public:
  ZeroedArray() = default;
  explicit ZeroedArray(std::size_t count) : count_(count) {
    if (count == 0) return;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    data_ = static_cast<T *>(bytes < largeBlockThreshold ? ::operator new(bytes)
                                                         : allocateLargeBlock(bytes));
    if (data_ == nullptr) throw std::bad_alloc();
    // A fresh mapping reads as zero already, but its lines are in no cache: writing the zeroes
    // here brings a table that is then probed at random into the cache in one sequential sweep.
    for (std::size_t i = 0; i < count; ++i)
      data_[i] = T{};
  }
  ~ZeroedArray() { release(); }
  ZeroedArray(ZeroedArray &&other) noexcept : data_(other.data_), count_(other.count_) {
    other.data_ = nullptr;
    other.count_ = 0;
  }
  ZeroedArray &operator=(ZeroedArray &&other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      count_ = other.count_;
      other.data_ = nullptr;
      other.count_ = 0;
    }
    return *this;
  }
  ZeroedArray(const ZeroedArray &) = delete;
  ZeroedArray &operator=(const ZeroedArray &) = delete;

  T &operator[](std::size_t index) { return data_[index]; }
  const T &operator[](std::size_t index) const { return data_[index]; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

private:
  void release() noexcept {
    if (data_ == nullptr) return;
    const std::size_t bytes = count_ * sizeof(T);
    if (bytes < largeBlockThreshold)
      ::operator delete(data_);
    else
      freeLargeBlock(data_, bytes);
    data_ = nullptr;
    count_ = 0;
  }

  T *data_ = nullptr;
  std::size_t count_ = 0;
};
