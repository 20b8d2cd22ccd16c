#include "symbols/data_area_table.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "symbols/messages.h"

namespace {

using OwnerMap = std::map<std::uint32_t, std::int64_t>;

constexpr std::uint32_t firstHighAddress = 0x10000;

// Makes pos the first address of a segment; the map holds key firstHighAddress <= pos.
OwnerMap::iterator splitAt(OwnerMap &owner, std::uint32_t pos) {
  auto it = std::prev(owner.upper_bound(pos));
  if (it->first == pos) return it;
  return owner.emplace_hint(std::next(it), pos, it->second);
}

} // namespace

int DataAreaTable::add(DataAreaKind kind, std::uint32_t start, std::uint32_t length,
                       std::uint32_t elementSize, bool traced) {
  if (start < lowAddressCount) {
    ++probes_;
    if (!lowOwner_.empty() && lowOwner_[start] != 0) return kAreaAlreadyDefined;
  } else if (ownerHigh(start) >= 0) {
    return kAreaAlreadyDefined;
  }
  // With 32-bit arithmetic an area whose end wraps past the top holds no address at all.
  const std::uint64_t end = std::uint64_t{start} + length;
  const bool holdsAddresses = length != 0 && end <= 0xFFFFFFFFu;
  const bool holdsLow = holdsAddresses && start < lowAddressCount;
  const bool holdsHigh = holdsAddresses && end > lowAddressCount;
  try {
    // Everything that can fail comes first: an unused index and extra segment boundaries change
    // no answer, so a failed add leaves the table as it was.
    if (holdsLow && lowOwner_.empty()) lowOwner_ = ZeroedArray<std::uint32_t>(lowAddressCount);
    OwnerMap::iterator first;
    OwnerMap::iterator last;
    if (holdsHigh) {
      if (highOwner_.empty()) highOwner_.emplace(firstHighAddress, -1);
      first = splitAt(highOwner_, std::max(start, firstHighAddress));
      last = splitAt(highOwner_, static_cast<std::uint32_t>(end));
    }
    areas_.push_back(DataArea{kind, start, length, elementSize, traced});
    if (holdsLow) {
      const auto lowEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, lowAddressCount));
      paintLow(start, lowEnd, static_cast<std::uint32_t>(areas_.size()));
    }
    if (holdsHigh) {
      const auto index = static_cast<std::int64_t>(areas_.size() - 1);
      for (auto it = first; it != last; ++it) {
        if (it->second < 0) it->second = index;
      }
    }
  } catch (const std::bad_alloc &) {
    return kAreaNoMemory;
  }
  return kOk;
}

// Gives every unowned address of [from, to) the owner. Each group of 64 addresses is scanned
// in full at most once before it is wholly owned, and wholly owned groups (and runs of 64 of
// them) are stepped over, so a long area costs little more than a short one.
void DataAreaTable::paintLow(std::uint32_t from, std::uint32_t to, std::uint32_t owner) {
  std::uint32_t address = from;
  while (address < to) {
    const std::uint32_t group = address / groupSize;
    const std::uint64_t fullWord = fullGroups_[group / 64];
    if (fullWord == ~std::uint64_t{0}) {
      address = (group / 64 + 1) * 64 * groupSize;
      continue;
    }
    const std::uint32_t groupEnd = std::min(to, (group + 1) * groupSize);
    if (((fullWord >> (group % 64)) & 1u) == 0) {
      for (; address < groupEnd; ++address) {
        if (lowOwner_[address] != 0) continue;
        lowOwner_[address] = owner;
        if (++groupOwned_[group] == groupSize)
          fullGroups_[group / 64] |= std::uint64_t{1} << (group % 64);
      }
    }
    address = groupEnd;
  }
}

std::int64_t DataAreaTable::ownerHigh(std::uint32_t address) const {
  ++probes_;
  if (highOwner_.empty()) return -1;
  return std::prev(highOwner_.upper_bound(address))->second;
}

const DataArea *DataAreaTable::findHigh(std::uint32_t address) const {
  const std::int64_t owner = ownerHigh(address);
  return owner < 0 ? nullptr : &areas_[static_cast<std::size_t>(owner)];
}

void DataAreaTable::clear() {
  areas_.clear();
  lowOwner_ = ZeroedArray<std::uint32_t>();
  groupOwned_.fill(0);
  fullGroups_.fill(0);
  highOwner_.clear();
}
