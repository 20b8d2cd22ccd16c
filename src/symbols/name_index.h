#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "platform/zeroed_array.h"

/// The hash of a name under a table's seed. The seed differs from table to table, so no choice
/// of names can make them pile up in one run of slots.
///
/// Eight characters a step: names are short, and every name lookup hashes one. A name of eight
/// characters or more ends with the word of its last eight, which may overlap the word before;
/// a shorter one is one word of two overlapping halves (four to seven characters) or of its
/// first, middle and last character. The length goes into the hash first, so every character
/// counts.
inline std::uint32_t nameHash(std::string_view name, std::uint64_t seed) {
  constexpr std::uint64_t mix = 0xFF51AFD7ED558CCDull;
  const char *const text = name.data();
  const std::size_t size = name.size();
  std::uint64_t hash = seed ^ size;
  const auto step = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * mix;
    hash ^= hash >> 29;
  };
  if (size >= 8) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, text + i, 8);
      step(word);
    }
    std::memcpy(&word, text + size - 8, 8);
    step(word);
  } else if (size >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, text, 4);
    std::memcpy(&high, text + size - 4, 4);
    step(low | std::uint64_t{high} << 32);
  } else if (size != 0) {
    const auto byte = [text](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(text[i])};
    };
    step(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
  }
  hash *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

/// Finds the first entry of a table that holds a name. The names stay in the table: each call
/// that must read one takes nameOf, which gives the name of the table's entry at an index.
///
/// Linear probing over entry indexes, at most half full, with a tag byte per slot from the
/// name's hash: a probe reads the small tag array and compares a name only where the tag
/// matches. Lookups touch one or two cache lines, where a map of strings would follow pointers.
class NameIndex {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  /// Where a name is, or where it would go.
  struct Probe {
    std::size_t slot = 0;
    std::uint32_t hash = 0;
    std::size_t entry = npos; ///< the entry filed under the name, npos for none
  };

  explicit NameIndex(std::uint64_t seed,
                     std::pmr::memory_resource *memory = std::pmr::get_default_resource())
      : seed_(seed), slots_(memory), tags_(memory) {}

  /// The entry filed under the name, or npos.
  template <typename NameOf> std::size_t find(std::string_view name, const NameOf &nameOf) const {
    return slots_.empty() ? npos : probe(name, nameOf).entry;
  }
  /// The name's slot; the index must have room (reserveOne).
  template <typename NameOf> Probe probe(std::string_view name, const NameOf &nameOf) const;
  /// Room for one more name, so that filing it cannot fail; throws std::bad_alloc (the index is
  /// unchanged then). Moves names to other slots: probe afterwards.
  template <typename NameOf> void reserveOne(const NameOf &nameOf) {
    if ((count_ + 1) * 2 > slots_.size()) grow(nameOf);
  }
  /// Files the entry under the name that probe found absent.
  void add(const Probe &probe, std::size_t entry) {
    slots_[probe.slot] = static_cast<std::uint32_t>(entry + 1);
    tags_[probe.slot] = tagOf(probe.hash);
    ++count_;
  }
  /// Files another entry under the name that probe found.
  void replace(const Probe &probe, std::size_t entry) {
    slots_[probe.slot] = static_cast<std::uint32_t>(entry + 1);
  }
  /// Takes the name that probe found out of the index.
  template <typename NameOf> void erase(const Probe &probe, const NameOf &nameOf);
  void clear();

  std::size_t size() const { return count_; }
  /// Slots examined by all lookups so far.
  std::uint64_t probes() const { return probes_; }

private:
  // Slots at the first use: room for 32K names before the index grows.
  static constexpr std::size_t firstSlotCount = std::size_t{1} << 16;

  static std::uint8_t tagOf(std::uint32_t hash) {
    return static_cast<std::uint8_t>((hash >> 24) | 1u);
  }
  std::size_t mask() const { return slots_.size() - 1; }
  /// Doubles the slots (or makes the first ones), filing every name anew.
  template <typename NameOf> void grow(const NameOf &nameOf);

  std::uint64_t seed_;
  /// Entry index + 1 per slot, 0 for an empty one.
  ZeroedArray<std::uint32_t> slots_;
  /// Tag per slot, 0 for an empty one.
  ZeroedArray<std::uint8_t> tags_;
  std::size_t count_ = 0;
  mutable std::uint64_t probes_ = 0;
};

template <typename NameOf>
inline NameIndex::Probe NameIndex::probe(std::string_view name, const NameOf &nameOf) const {
  const std::uint32_t hash = nameHash(name, seed_);
  const std::uint8_t tag = tagOf(hash);
  for (std::size_t slot = hash & mask();; slot = (slot + 1) & mask()) {
    ++probes_;
    const std::uint8_t slotTag = tags_[slot];
    if (slotTag == 0) return {slot, hash, npos};
    if (slotTag == tag && nameOf(std::size_t{slots_[slot]} - 1) == name)
      return {slot, hash, std::size_t{slots_[slot]} - 1};
  }
}

template <typename NameOf> void NameIndex::grow(const NameOf &nameOf) {
  const std::size_t count = slots_.empty() ? firstSlotCount : slots_.size() * 2;
  // Zero from the start: fresh blocks of the run's arena are not cleared a second time.
  ZeroedArray<std::uint32_t> grownSlots(slots_.memory());
  grownSlots.assignZeroed(count);
  ZeroedArray<std::uint8_t> grownTags(tags_.memory());
  grownTags.assignZeroed(count);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::uint32_t entry = slots_[i];
    if (entry == 0) continue;
    std::size_t slot = nameHash(nameOf(std::size_t{entry} - 1), seed_) & (count - 1);
    while (grownTags[slot] != 0)
      slot = (slot + 1) & (count - 1);
    grownSlots[slot] = entry;
    grownTags[slot] = tags_[i];
  }
  slots_.swap(grownSlots);
  tags_.swap(grownTags);
}

// Moves later slots of the probe run back over the hole, so that no lookup stops early.
template <typename NameOf> void NameIndex::erase(const Probe &probe, const NameOf &nameOf) {
  std::size_t hole = probe.slot;
  for (std::size_t next = (hole + 1) & mask(); tags_[next] != 0; next = (next + 1) & mask()) {
    const std::size_t home = nameHash(nameOf(std::size_t{slots_[next]} - 1), seed_) & mask();
    if (((next - home) & mask()) >= ((next - hole) & mask())) {
      slots_[hole] = slots_[next];
      tags_[hole] = tags_[next];
      hole = next;
    }
  }
  slots_[hole] = 0;
  tags_[hole] = 0;
  --count_;
}
