#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <span>
#include <vector>

#include "platform/zeroed_array.h"
#include "symbols/messages.h"

/// The form in which a declared area is written.
enum class DataAreaKind : std::uint8_t { Bytes = 0, Words = 1, Text = 2, Bits = 3 };

struct DataArea {
  DataAreaKind kind = DataAreaKind::Bytes;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t elementSize = 0;
  /// Found by flow tracing ("/f") rather than declared in the symbol file.
  bool traced = false;
};

/// Areas in declaration order, with an index that answers "the first declared area holding
/// this address": one array slot per address below 0x10000 (the addresses a run decodes),
/// filled as areas are added, and above that a set of owned segments beside the set of gaps no
/// area holds yet. An added area fills only the gaps it meets, so each gap is filled once and
/// an add costs O(log n) amortised, however the areas overlap. Holding uses unsigned 32-bit
/// arithmetic: start <= a < start + length.
class DataAreaTable {
public:
  /// A table whose address index takes its memory from memory.
  explicit DataAreaTable(std::pmr::memory_resource *memory = std::pmr::get_default_resource())
      : areas_(memory), lowOwner_(memory) {}

  /// ok, areaNoMemory or areaAlreadyDefined (the start lies inside an earlier area).
  Message add(DataAreaKind kind, std::uint32_t start, std::uint32_t length,
              std::uint32_t elementSize, bool traced = false);
  /// The first declared area that holds the address, or nullptr.
  const DataArea *find(std::uint32_t address) const {
    if (address < lowAddressCount) {
      ++probes_;
      if (lowOwner_.empty()) return nullptr;
      const std::uint32_t owner = lowOwner_[address];
      return owner == 0 ? nullptr : &areas_[owner - 1];
    }
    return findHigh(address);
  }
  std::span<const DataArea> areas() const { return areas_; }
  void clear();

  /// Lookups made so far: a measure of the table's work that tests use to check that it grows in
  /// step with the image.
  std::uint64_t probes() const { return probes_; }

private:
  static constexpr std::uint32_t lowAddressCount = 0x10000;
  static constexpr std::uint32_t groupSize = 64;
  static constexpr std::uint32_t groupCount = lowAddressCount / groupSize;

  struct Segment {
    std::uint64_t end;  ///< one past the last address
    std::uint32_t area; ///< index of the first declared area holding it
  };

  const DataArea *findHigh(std::uint32_t address) const;
  std::int64_t ownerHigh(std::uint32_t address) const;
  void paintLow(std::uint32_t from, std::uint32_t to, std::uint32_t owner);
  void paintHigh(std::uint64_t from, std::uint64_t to, std::uint32_t area);

  std::pmr::vector<DataArea> areas_;
  /// Owner of each address below 0x10000: index + 1 of the first declared area holding it, 0
  /// for none. Allocated with the first area that holds such an address.
  ZeroedArray<std::uint32_t> lowOwner_;
  /// Owned slots in each group of 64 addresses, and one bit per group that is wholly owned, so
  /// that adding an area steps over owned stretches instead of visiting each slot again.
  std::array<std::uint8_t, groupCount> groupOwned_{};
  std::array<std::uint64_t, groupCount / 64> fullGroups_{};
  /// From 0x10000 on: the owned segments by first address, and the gaps (first address to one
  /// past the last) that no area holds. Together they cover 0x10000 to 2^32 once any area
  /// reaches that far; both are empty until then.
  std::map<std::uint32_t, Segment> highOwned_;
  std::map<std::uint64_t, std::uint64_t> highGaps_;
  mutable std::uint64_t probes_ = 0;
};
