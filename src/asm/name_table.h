#pragma once

// The assembler's table of the source's names: a name of at most 16 characters is packed into
// two words, so that hashing and comparing a name take two words each. The general NameIndex of
// symbols/ (names of any length, compared as text) costs the assembler about a tenth more
// instructions on a large source (51.1 M against 46.6 M), so the assembler keeps this one.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/hash_seed.h"

namespace asmcore {

/// The lists of a run that grow with the source, from the run's memory resource.
template <typename T> using LargeVector = std::pmr::vector<T>;

/// resolving: on the stack of the names being worked out; blocked: found without a value, pending
/// again once a further definition is entered.
enum class SymbolState : std::uint8_t { resolved, pending, resolving, blocked, failed };

/// A label name has at most this many characters.
constexpr std::size_t maxNameLength = 16;

/// The count bytes (at most 8) from text on as the low bytes of a word of this machine, the rest
/// zero. Read in a few loads that stay inside the text: a name is read straight from its line.
inline std::uint64_t littleEndianWord(const char *text, std::size_t count) {
  const auto at = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(text[i])}; };
  if (count >= 4) {
    // Two loads of four bytes that overlap when count is less than 8.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + count - 4, 4);
    return first | std::uint64_t{last} << (8 * (count - 4));
  }
  if (count == 0) return 0;
  return at(0) | at(count / 2) << (8 * (count / 2)) | at(count - 1) << (8 * (count - 1));
}

/// A name zero-padded to two words: hashing and comparing names take two words each.
struct NameKey {
  std::array<std::uint64_t, 2> words{};
  std::uint8_t length = 0;

  /// The key of a name of at most maxNameLength characters.
  explicit NameKey(std::string_view name) : length(static_cast<std::uint8_t>(name.size())) {
    const std::size_t count = std::min(name.size(), maxNameLength);
    if constexpr (std::endian::native == std::endian::little) {
      if (count > 8) {
        std::memcpy(&words[0], name.data(), 8);
        std::memcpy(&words[1], name.data() + count - 8, 8);
        words[1] >>= 8 * (16 - count);
      } else {
        words[0] = littleEndianWord(name.data(), count);
      }
    } else {
      std::array<char, maxNameLength> letters{};
      std::copy_n(name.begin(), count, letters.begin());
      std::memcpy(words.data(), letters.data(), letters.size());
    }
  }
  /// The hash under a table's seed: no choice of names makes them collide in every run.
  std::uint32_t hash(std::uint64_t seed) const {
    std::uint64_t mixed = (words[0] ^ seed ^ length) * 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 29) ^ words[1] ^ (seed >> 17)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::uint32_t>(mixed >> 32);
  }
};

/// A name of the source in 32 bytes, two to a cache line: the second pass looks names up in no
/// particular order.
struct Symbol {
  explicit Symbol(const NameKey &key) : words(key.words), length(key.length) {}
  bool named(const NameKey &key) const {
    return words[0] == key.words[0] && words[1] == key.words[1] && length == key.length;
  }
  std::string_view name() const { return {reinterpret_cast<const char *>(words.data()), length}; }

  std::array<std::uint64_t, 2> words; ///< the name, as in its NameKey
  std::uint32_t value = 0;
  std::uint32_t line = 0;
  std::uint32_t expression = 0; ///< of a pending EQU: its index among the expressions kept
  std::uint8_t length;
  SymbolState state = SymbolState::resolved;
  bool inCycle : 1 = false; ///< defined through itself
  bool isLabel : 1 = false; ///< a label, not an EQU
  bool used : 1 = false;    ///< named by an operand
};
static_assert(sizeof(Symbol) == 32);

/// The symbols in the order they were defined, found by name through an open-addressed table of
/// their indexes, each slot with the name's hash, so that a probe touches a symbol only where the
/// hash matches. The table is kept at most three quarters full: eight slots share a cache line,
/// so the longer probe runs cost little, and a smaller table stays in the processor's caches
/// (with half full, the lookups of a large source took about a tenth more time). Names have at
/// most maxNameLength characters. A reference to a symbol stays valid until the next one is
/// added.
class SymbolTable {
public:
  static constexpr std::uint32_t none = 0xFFFFFFFF;

  /// A table whose symbols and slots take their memory from memory.
  explicit SymbolTable(std::pmr::memory_resource &memory) : symbols_(&memory), slots_(&memory) {}

  /// The index of the name's symbol, or none.
  std::uint32_t find(std::string_view name) const {
    if (slots_.empty() || name.size() > maxNameLength) return none;
    const NameKey key(name);
    const std::uint32_t hash = key.hash(seed_);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.index == none) return none;
      if (slot.hash == hash && symbols_[slot.index].named(key)) return slot.index;
    }
  }

  /// The index of the name's symbol, added when new, and whether it was added.
  std::pair<std::uint32_t, bool> insert(std::string_view name) {
    makeRoom(1);
    const NameKey key(name);
    const std::uint32_t hash = key.hash(seed_);
    std::size_t at = hash & mask();
    for (;; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.index == none) break;
      if (slot.hash == hash && symbols_[slot.index].named(key)) return {slot.index, false};
    }
    const auto index = static_cast<std::uint32_t>(symbols_.size());
    symbols_.emplace_back(key);
    slots_[at] = {hash, index};
    return {index, true};
  }

  Symbol &operator[](std::uint32_t index) { return symbols_[index]; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(symbols_.size()); }

  /// Room for count symbols, so that adding them does not move the list.
  void reserve(std::size_t count) { symbols_.reserve(count); }
  /// Slots for count more symbols, so that adding them does not rebuild the table.
  void makeRoom(std::size_t count) {
    std::size_t size = slots_.empty() ? 1024 : slots_.size();
    while (4 * (symbols_.size() + count) > 3 * size)
      size *= 2;
    if (size != slots_.size()) rebuild(size);
  }

private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t index = none;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::uint64_t seed_ = freshHashSeed();
  // Makes the table size slots, a larger power of two. The slots move over in their order, with
  // the hashes they hold: each lands near its old place or near a multiple of the old size from
  // it, so reads and writes run through memory in order instead of at random.
  void rebuild(std::size_t size) {
    LargeVector<Slot> old(size, Slot{}, slots_.get_allocator());
    old.swap(slots_);
    for (const Slot &slot : old) {
      if (slot.index == none) continue;
      std::size_t at = slot.hash & mask();
      while (slots_[at].index != none)
        at = (at + 1) & mask();
      slots_[at] = slot;
    }
  }

  LargeVector<Symbol> symbols_;
  LargeVector<Slot> slots_;
};

} // namespace asmcore
