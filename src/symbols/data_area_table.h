#pragma once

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
};

/// Areas in declaration order, with an index that answers "the first declared area holding
/// this address": one array slot per address below 0x10000 (the addresses a run decodes), a
/// segment map above. Holding uses unsigned 32-bit arithmetic: start <= a < start + length.
class DataAreaTable {
public:
  /// 0, 15 (no memory) or 16 (the start lies inside an earlier area).
  int add(DataAreaKind kind, std::uint32_t start, std::uint32_t length, std::uint32_t elementSize);
  /// The first declared area that holds the address, or nullptr.
  const DataArea *find(std::uint32_t address) const;
  const std::vector<DataArea> &areas() const { return areas_; }
  void clear();

  /// Lookups made so far: a measure of the table's work that tests use to check that it grows in
  /// step with the image.
  std::uint64_t probes() const { return probes_; }

private:
  std::int64_t ownerInMap(std::uint32_t address) const;
  void rebuildLowOwners() const;

  std::vector<DataArea> areas_;
  /// Piecewise owner of the 32-bit address line: key = first address of a segment, value =
  /// index of the first declared area holding it, or -1. Key 0 is always present.
  std::map<std::uint32_t, std::int64_t> owner_{{0, -1}};
  /// The map spelled out for the addresses below 0x10000 (area index + 1, 0 for none); rebuilt
  /// on the first lookup after an add, since areas are declared before the image is decoded.
  mutable ZeroedArray<std::uint32_t> lowOwner_;
  mutable bool lowOwnerStale_ = true;
  mutable std::uint64_t probes_ = 0;
};
