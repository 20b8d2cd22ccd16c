#include "symbols/data_area_table.h"

#include <iterator>
#include <new>

#include "symbols/messages.h"

namespace {

using OwnerMap = std::map<std::uint32_t, std::int64_t>;

// Makes pos the first address of a segment; the map always holds key 0.
OwnerMap::iterator splitAt(OwnerMap &owner, std::uint32_t pos) {
  auto it = std::prev(owner.upper_bound(pos));
  if (it->first == pos) return it;
  return owner.emplace_hint(std::next(it), pos, it->second);
}

} // namespace

int DataAreaTable::add(DataAreaKind kind, std::uint32_t start, std::uint32_t length,
                       std::uint32_t elementSize) {
  if (find(start) != nullptr) return kAreaAlreadyDefined;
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

const DataArea *DataAreaTable::find(std::uint32_t address) const {
  const auto it = std::prev(owner_.upper_bound(address));
  return it->second < 0 ? nullptr : &areas_[static_cast<std::size_t>(it->second)];
}

void DataAreaTable::clear() {
  areas_.clear();
  owner_.clear();
  owner_.emplace(0, -1);
}
