#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/large_block.h"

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
/// filled as areas are added, and a segment map for the addresses above. Holding uses unsigned
/// 32-bit arithmetic: start <= a < start + length.
class DataAreaTable {
public:
  /// 0, 15 (no memory) or 16 (the start lies inside an earlier area).
  int add(DataAreaKind kind, std::uint32_t start, std::uint32_t length, std::uint32_t elementSize,
          bool traced = false);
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
  const std::vector<DataArea> &areas() const { return areas_; }
  void clear();

  /// Lookups made so far: a measure of the table's work that tests use to check that it grows in
  /// step with the image.
  std::uint64_t probes() const { return probes_; }

private:
  static constexpr std::uint32_t lowAddressCount = 0x10000;
  static constexpr std::uint32_t groupSize = 64;
  static constexpr std::uint32_t groupCount = lowAddressCount / groupSize;

  const DataArea *findHigh(std::uint32_t address) const;
  std::int64_t ownerHigh(std::uint32_t address) const;
  void paintLow(std::uint32_t from, std::uint32_t to, std::uint32_t owner);

  std::vector<DataArea> areas_;
  /// Owner of each address below 0x10000: index + 1 of the first declared area holding it, 0
  /// for none. Allocated with the first area that holds such an address.
  ZeroedArray<std::uint32_t> lowOwner_;
  /// Owned slots in each group of 64 addresses, and one bit per group that is wholly owned, so
  /// that adding an area steps over owned stretches instead of visiting each slot again.
  std::array<std::uint8_t, groupCount> groupOwned_{};
  std::array<std::uint64_t, groupCount / 64> fullGroups_{};
  /// Piecewise owner of the addresses from 0x10000 on: key = first address of a segment, value =
  /// index of the first declared area holding it, or -1. Holds key 0x10000 once any area
  /// reaches that far; empty until then.
  std::map<std::uint32_t, std::int64_t> highOwner_;
  mutable std::uint64_t probes_ = 0;
};
