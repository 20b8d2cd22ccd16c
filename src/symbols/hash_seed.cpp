#include "symbols/hash_seed.h"

#include <atomic>
#include <cstdint>
#include <random>

std::uint64_t freshHashSeed() {
  // A counter keeps tables of one process apart even where the random source repeats itself.
  static std::atomic<std::uint64_t> tables{0};
  std::uint64_t seed = 0x9E3779B97F4A7C15ull * (tables.fetch_add(1) + 1);
  try {
    std::random_device device;
    seed ^= (std::uint64_t{device()} << 32) ^ device();
  } catch (...) {
    seed ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed));
  }
  return seed;
}
