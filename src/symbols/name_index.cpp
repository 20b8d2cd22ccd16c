#include "symbols/name_index.h"

#include <cstring>

// Eight characters a step: names are short, and every name lookup hashes one.
std::uint32_t nameHash(std::string_view name, std::uint64_t seed) {
  constexpr std::uint64_t mix = 0xFF51AFD7ED558CCDull;
  std::uint64_t hash = seed ^ name.size();
  const auto step = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * mix;
    hash ^= hash >> 29;
  };
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, 8);
    step(word);
  }
  // The last one to seven characters, in the order a byte-by-byte assembly would give them.
  const std::size_t rest = name.size() - i;
  if (rest != 0) {
    const char *tail = name.data() + i;
    std::uint64_t word = 0;
    std::size_t done = 0;
    if (rest - done >= 4) {
      std::uint32_t part = 0;
      std::memcpy(&part, tail, 4);
      word = part;
      done = 4;
    }
    if (rest - done >= 2) {
      std::uint16_t part = 0;
      std::memcpy(&part, tail + done, 2);
      word |= std::uint64_t{part} << (8 * done);
      done += 2;
    }
    if (rest - done >= 1)
      word |= std::uint64_t{static_cast<unsigned char>(tail[done])} << (8 * done);
    step(word);
  }
  hash *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void NameIndex::add(const Probe &probe, std::size_t entry) {
  slots_[probe.slot] = static_cast<std::uint32_t>(entry + 1);
  tags_[probe.slot] = tagOf(probe.hash);
  ++count_;
}

void NameIndex::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  tags_.clear();
  tags_.shrink_to_fit();
  count_ = 0;
}
