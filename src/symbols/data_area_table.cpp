#include "symbols/data_area_table.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "symbols/messages.h"

namespace {

constexpr std::uint32_t firstHighAddress = 0x10000;
constexpr std::uint64_t addressLimit = std::uint64_t{1} << 32;

} // namespace

Message DataAreaTable::add(DataAreaKind kind, std::uint32_t start, std::uint32_t length,
                           std::uint32_t elementSize, bool traced) {
  if (start < lowAddressCount) {
    ++probes_;
    if (!lowOwner_.empty() && lowOwner_[start] != 0) return Message::areaAlreadyDefined;
  } else if (ownerHigh(start) >= 0) {
    return Message::areaAlreadyDefined;
  }
  // With 32-bit arithmetic an area whose end wraps past the top holds no address at all.
  const std::uint64_t end = std::uint64_t{start} + length;
  const bool holdsAddresses = length != 0 && end <= 0xFFFFFFFFu;
  const bool holdsLow = holdsAddresses && start < lowAddressCount;
  const bool holdsHigh = holdsAddresses && end > lowAddressCount;
  try {
    // Everything that can fail comes first, and a failed step undoes what it began, so a failed
    // add leaves the table as it was (an unused index or gap set changes no answer).
    if (holdsLow && lowOwner_.empty()) lowOwner_.assignZeroed(lowAddressCount);
    if (holdsHigh && highGaps_.empty()) highGaps_.emplace(firstHighAddress, addressLimit);
    areas_.push_back(DataArea{kind, start, length, elementSize, traced});
    if (holdsHigh) {
      try {
        paintHigh(std::max(start, firstHighAddress), end,
                  static_cast<std::uint32_t>(areas_.size() - 1));
      } catch (...) {
        areas_.pop_back();
        throw;
      }
    }
    if (holdsLow) {
      const auto lowEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, lowAddressCount));
      paintLow(start, lowEnd, static_cast<std::uint32_t>(areas_.size()));
    }
  } catch (const std::bad_alloc &) {
    // Out of memory stops the run; an area left out would change the output silently.
    throw;
  }
  return Message::ok;
}

// Gives every gap inside [from, to) to the area. Each gap met is either used up (and never met
// again) or one of the two at the ends, so the work is bounded by the gaps the table ever had,
// at most two for each area. New segments are inserted first and taken out again if one
// cannot be; the gaps then change without allocating, but for one split made before them.
void DataAreaTable::paintHigh(std::uint64_t from, std::uint64_t to, std::uint32_t area) {
  auto first = highGaps_.upper_bound(from);
  if (first != highGaps_.begin() && std::prev(first)->second > from) --first;
  auto last = first;
  std::vector<std::uint32_t> added;
  try {
    for (; last != highGaps_.end() && last->first < to; ++last) {
      const std::uint64_t pieceStart = std::max(last->first, from);
      const std::uint64_t pieceEnd = std::min(last->second, to);
      highOwned_.emplace(static_cast<std::uint32_t>(pieceStart), Segment{pieceEnd, area});
      added.push_back(static_cast<std::uint32_t>(pieceStart));
    }
    // One gap around the whole area splits in two.
    if (first != last && std::next(first) == last && first->first < from && first->second > to)
      highGaps_.emplace_hint(last, to, first->second);
  } catch (...) {
    for (const std::uint32_t key : added)
      highOwned_.erase(key);
    throw;
  }
  auto it = first;
  while (it != last) {
    const std::uint64_t gapStart = it->first;
    const std::uint64_t gapEnd = it->second;
    if (gapStart >= to) break; // the right part of a split gap
    auto next = std::next(it);
    if (gapStart < from) {
      it->second = from; // the left part stays a gap
    } else if (gapEnd > to) {
      // The right part stays a gap under a new first address; the node is reused.
      auto node = highGaps_.extract(it);
      node.key() = to;
      highGaps_.insert(std::move(node));
    } else {
      highGaps_.erase(it);
    }
    it = next;
  }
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
  auto it = highOwned_.upper_bound(address);
  if (it == highOwned_.begin()) return -1;
  --it;
  return address < it->second.end ? std::int64_t{it->second.area} : -1;
}

const DataArea *DataAreaTable::findHigh(std::uint32_t address) const {
  const std::int64_t owner = ownerHigh(address);
  return owner < 0 ? nullptr : &areas_[static_cast<std::size_t>(owner)];
}

void DataAreaTable::clear() {
  areas_.clear();
  lowOwner_.release();
  groupOwned_.fill(0);
  fullGroups_.fill(0);
  highOwned_.clear();
  highGaps_.clear();
}
