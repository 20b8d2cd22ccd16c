#include "symbols/data_area_table.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "symbols/messages.h"

namespace {

using OwnerMap = std::map<std::uint32_t, std::int64_t>;

constexpr std::uint32_t lowAddressCount = 0x10000;

// Makes pos the first address of a segment; the map always holds key 0.
OwnerMap::iterator splitAt(OwnerMap &owner, std::uint32_t pos) {
  auto it = std::prev(owner.upper_bound(pos));
  if (it->first == pos) return it;
  return owner.emplace_hint(std::next(it), pos, it->second);
}

} // namespace

int DataAreaTable::add(DataAreaKind kind, std::uint32_t start, std::uint32_t length,
                       std::uint32_t elementSize) {
  if (ownerInMap(start) >= 0) return kAreaAlreadyDefined;
  // With 32-bit arithmetic an area whose end wraps past the top holds no address at all.
  const std::uint64_t end = std::uint64_t{start} + length;
  const bool holdsAddresses = length != 0 && end <= 0xFFFFFFFFu;
  try {
    // Everything that can fail comes first: extra segment boundaries change no answer, so a
    // failed add leaves the table as it was.
    OwnerMap::iterator first;
    OwnerMap::iterator last;
    if (holdsAddresses) {
      first = splitAt(owner_, start);
      last = splitAt(owner_, static_cast<std::uint32_t>(end));
    }
    areas_.push_back(DataArea{kind, start, length, elementSize});
    lowOwnerStale_ = true;
    if (!holdsAddresses) return kOk;
    const auto index = static_cast<std::int64_t>(areas_.size() - 1);
    for (auto it = first; it != last; ++it) {
      if (it->second < 0) it->second = index;
    }
  } catch (const std::bad_alloc &) {
    return kAreaNoMemory;
  }
  return kOk;
}

std::int64_t DataAreaTable::ownerInMap(std::uint32_t address) const {
  ++probes_;
  return std::prev(owner_.upper_bound(address))->second;
}

void DataAreaTable::rebuildLowOwners() const {
  lowOwner_ = ZeroedArray<std::uint32_t>(lowAddressCount);
  for (auto it = owner_.begin(); it != owner_.end() && it->first < lowAddressCount; ++it) {
    if (it->second < 0) continue;
    const auto next = std::next(it);
    const std::uint32_t end =
        next == owner_.end() ? lowAddressCount : std::min(next->first, lowAddressCount);
    const auto owner = static_cast<std::uint32_t>(it->second + 1);
    for (std::uint32_t address = it->first; address < end; ++address)
      lowOwner_[address] = owner;
  }
  lowOwnerStale_ = false;
}

const DataArea *DataAreaTable::find(std::uint32_t address) const {
  if (areas_.empty()) return nullptr;
  if (address < lowAddressCount) {
    if (lowOwnerStale_) rebuildLowOwners();
    ++probes_;
    const std::uint32_t owner = lowOwner_[address];
    return owner == 0 ? nullptr : &areas_[owner - 1];
  }
  const std::int64_t owner = ownerInMap(address);
  return owner < 0 ? nullptr : &areas_[static_cast<std::size_t>(owner)];
}

void DataAreaTable::clear() {
  areas_.clear();
  owner_.clear();
  owner_.emplace(0, -1);
  lowOwner_ = ZeroedArray<std::uint32_t>();
  lowOwnerStale_ = true;
}
