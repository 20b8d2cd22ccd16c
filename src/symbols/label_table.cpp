#include "symbols/label_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/format.h"
#include "symbols/hash_seed.h"
#include "symbols/messages.h"

namespace {

constexpr std::string_view modelName = "MODEL";

constexpr std::uint32_t lowValueCount = 0x10000;
// Name slots at the first use: room for 32K names before the index grows.
constexpr std::size_t firstNameSlots = std::size_t{1} << 16;
// Entries reserved at the first append where large blocks are mappings, so that a 64 KiB image
// never makes the table move its entries; capacity that is never filled costs no memory pages.
constexpr std::size_t firstEntryCapacity = std::size_t{1} << 16;

// Eight characters a step: names are short, and every name lookup hashes one. The seed differs
// from table to table, so no choice of names can make them pile up in one run of slots.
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

} // namespace

std::uint32_t LabelTable::firstSlotOfValue(std::uint32_t value) const {
  ++probes_;
  if (value < lowValueCount) return lowFirst_.empty() ? 0 : lowFirst_[value];
  const auto it = highFirst_.find(value);
  return it == highFirst_.end() ? 0 : it->second;
}

std::size_t LabelTable::firstWithValue(std::uint32_t value) const {
  const std::uint32_t slot = firstSlotOfValue(value);
  return slot == 0 ? npos : slot - 1;
}

bool LabelTable::isModel(std::size_t index) const {
  return entries_[index].name == modelName;
}

std::uint32_t LabelTable::countNonModelWithValue(std::uint32_t value) const {
  const std::uint32_t first = firstSlotOfValue(value);
  if (first == 0) return 0;
  const auto shared = sharedValues_.find(value);
  if (shared != sharedValues_.end()) return shared->second;
  return isModel(first - 1) ? 0 : 1;
}

const std::string_view &LabelTable::commentOfFirstNamed(const LabelEntry &entry) const {
  if (sharedNames_.empty()) return entry.comment;
  return entries_[firstWithName(entry.name)].comment;
}

namespace {

// Each name slot has a tag byte beside it: 0 for an empty slot, else some bits of the name's
// hash. Probing reads the small tag array and compares a name only where the tag matches.
std::uint8_t nameTag(std::uint32_t hash) {
  return static_cast<std::uint8_t>((hash >> 24) | 1u);
}

} // namespace

// The slot holding the name, or the empty slot where it would go.
LabelTable::NameProbe LabelTable::findNameSlot(std::string_view name) const {
  const std::size_t mask = nameSlots_.size() - 1;
  const std::uint32_t hash = nameHash(name, hashSeed_);
  const std::uint8_t tag = nameTag(hash);
  std::size_t pos = hash & mask;
  for (;;) {
    ++probes_;
    const std::uint8_t slotTag = nameTags_[pos];
    if (slotTag == 0 || (slotTag == tag && entries_[nameSlots_[pos] - 1].name == name))
      return {pos, hash};
    pos = (pos + 1) & mask;
  }
}

std::size_t LabelTable::firstWithName(std::string_view name) const {
  if (nameSlots_.size() == 0) return npos;
  const std::uint32_t entry = nameSlots_[findNameSlot(name).pos];
  return entry == 0 ? npos : entry - 1;
}

void LabelTable::fillNameSlot(std::size_t pos, std::size_t index, std::uint32_t hash) {
  nameSlots_[pos] = static_cast<std::uint32_t>(index + 1);
  nameTags_[pos] = nameTag(hash);
}

// Room for one more name, so that indexing cannot fail once an entry is in place.
void LabelTable::reserveNameSlot() {
  if ((namesIndexed_ + 1) * 2 <= nameSlots_.size()) return;
  const std::size_t count = nameSlots_.empty() ? firstNameSlots : nameSlots_.size() * 2;
  SlotArray grownSlots(count);
  TagArray grownTags(count);
  const std::size_t mask = count - 1;
  for (std::size_t i = 0; i < nameSlots_.size(); ++i) {
    const std::uint32_t entry = nameSlots_[i];
    if (entry == 0) continue;
    std::size_t pos = nameHash(entries_[entry - 1].name, hashSeed_) & mask;
    while (grownTags[pos] != 0)
      pos = (pos + 1) & mask;
    grownSlots[pos] = entry;
    grownTags[pos] = nameTags_[i];
  }
  nameSlots_ = std::move(grownSlots);
  nameTags_ = std::move(grownTags);
}

// Removes a slot and moves later slots of its probe run back, so that no lookup stops early.
void LabelTable::eraseNameSlot(std::size_t pos) {
  const std::size_t mask = nameSlots_.size() - 1;
  std::size_t hole = pos;
  for (std::size_t next = (pos + 1) & mask; nameTags_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = nameHash(entries_[nameSlots_[next] - 1].name, hashSeed_) & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      nameSlots_[hole] = nameSlots_[next];
      nameTags_[hole] = nameTags_[next];
      hole = next;
    }
  }
  nameSlots_[hole] = 0;
  nameTags_[hole] = 0;
  --namesIndexed_;
}

// Files the entry under its name; the slot keeps the lowest index. A slot must be reserved and
// the entry's shared-name list (if any) prepared.
void LabelTable::indexName(std::size_t index) {
  const NameProbe probe = findNameSlot(entries_[index].name);
  const std::uint32_t entry = nameSlots_[probe.pos];
  if (entry == 0) {
    fillNameSlot(probe.pos, index, probe.hash);
    ++namesIndexed_;
  } else if (index < entry - 1) {
    nameSlots_[probe.pos] = static_cast<std::uint32_t>(index + 1);
  }
}

// Takes the entry out of the name index; another entry of the same name takes its place.
void LabelTable::unindexName(std::size_t index) {
  const std::string_view name = entries_[index].name;
  const NameProbe probe = findNameSlot(name);
  const auto shared = sharedNames_.find(name);
  if (shared == sharedNames_.end()) {
    eraseNameSlot(probe.pos);
    return;
  }
  std::vector<std::size_t> &holders = shared->second;
  holders.erase(std::find(holders.begin(), holders.end(), index));
  nameSlots_[probe.pos] = static_cast<std::uint32_t>(holders.front() + 1);
  if (holders.size() == 1) sharedNames_.erase(shared);
}

void LabelTable::append(LabelEntry entry) {
  appendEntry(std::move(entry), false);
}

bool LabelTable::appendNewName(LabelEntry entry) {
  return appendEntry(std::move(entry), true);
}

bool LabelTable::appendEntry(LabelEntry &&entry, bool onlyNewName) {
  // Everything that can fail happens before the entry goes in; what it changed is undone when a
  // later step fails, so a failed append leaves the table as it was.
  if (entries_.size() == entries_.capacity())
    entries_.reserve(std::max(largeBlocksAreMappings ? firstEntryCapacity : std::size_t{64},
                              entries_.size() * 2));
  reserveNameSlot();
  const NameProbe nameProbe = findNameSlot(entry.name);
  const std::uint32_t holder = nameSlots_[nameProbe.pos];
  if (onlyNewName && holder != 0) return false;
  const std::string_view keptName = texts_.keep(entry.name);
  const std::string_view keptComment = texts_.keep(entry.comment);
  const std::uint32_t value = entry.value;
  if (value < lowValueCount && lowFirst_.empty()) lowFirst_ = SlotArray(lowValueCount);
  const std::size_t index = entries_.size();
  const std::uint32_t firstOfValue = firstSlotOfValue(value);
  if (firstOfValue != 0 && sharedValues_.find(value) == sharedValues_.end())
    sharedValues_.emplace(value, isModel(firstOfValue - 1) ? 0 : 1);
  const bool newHighValue = firstOfValue == 0 && value >= lowValueCount;
  if (newHighValue) highFirst_.emplace(value, static_cast<std::uint32_t>(index + 1));
  if (holder != 0) {
    try {
      auto [shared, added] = sharedNames_.try_emplace(keptName);
      try {
        if (added) shared->second.push_back(holder - 1);
        shared->second.push_back(index);
      } catch (...) {
        if (added) sharedNames_.erase(shared);
        throw;
      }
    } catch (...) {
      if (newHighValue) highFirst_.erase(value);
      throw;
    }
  }

  entries_.push_back(std::move(entry));
  entries_.back().name = keptName;
  entries_.back().comment = keptComment;
  if (firstOfValue == 0 && value < lowValueCount)
    lowFirst_[value] = static_cast<std::uint32_t>(index + 1);
  if (firstOfValue != 0 && !isModel(index)) ++sharedValues_[value];
  if (holder == 0) {
    fillNameSlot(nameProbe.pos, index, nameProbe.hash);
    ++namesIndexed_;
  }
  return true;
}

void LabelTable::rename(std::size_t index, std::string_view newName) {
  LabelEntry &entry = entries_[index];
  if (entry.name == newName) return;
  reserveNameSlot();
  newName = texts_.keep(newName);
  const std::size_t existing = firstWithName(newName);
  if (existing != npos) {
    auto [shared, added] = sharedNames_.try_emplace(newName);
    std::vector<std::size_t> &holders = shared->second;
    try {
      if (added) holders.push_back(existing);
      holders.insert(std::lower_bound(holders.begin(), holders.end(), index), index);
    } catch (...) {
      if (added) sharedNames_.erase(shared);
      throw;
    }
  }
  unindexName(index);
  const bool wasModel = entry.name == modelName;
  const bool nowModel = newName == modelName;
  if (const auto shared = sharedValues_.find(entry.value); shared != sharedValues_.end()) {
    if (wasModel && !nowModel) ++shared->second;
    if (!wasModel && nowModel) --shared->second;
  }
  entry.name = newName;
  indexName(index);
}

std::size_t LabelTable::SeededHash::operator()(std::uint32_t value) const {
  std::uint64_t hash = (seed ^ value) * 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

std::size_t LabelTable::SeededHash::operator()(std::string_view name) const {
  return nameHash(name, seed);
}

void LabelTable::clear() {
  entries_ = {};
  texts_.release();
  lowFirst_ = SlotArray();
  highFirst_.clear();
  sharedValues_.clear();
  nameSlots_ = SlotArray();
  nameTags_ = TagArray();
  namesIndexed_ = 0;
  sharedNames_.clear();
}

bool isAutomaticName(std::string_view name, std::uint32_t value) {
  if (name.size() != 7 || value > 0xFFFF) return false;
  const std::string_view prefix = name.substr(0, 3);
  if (prefix != "LBL" && prefix != "MDL" && prefix != "DAT") return false;
  char digits[4];
  putHex(digits, value, 4);
  return name.substr(3) == std::string_view(digits, 4);
}

int addSymbolLabel(LabelTable &table, std::string_view name, std::string_view comment,
                   std::uint32_t value) {
  // A symbol file written with "/sym" holds START and the automatic labels of its run; they keep
  // naming memory only, as they did there.
  const bool named = name != "START" && !isAutomaticName(name, value);
  try {
    if (!table.appendNewName(LabelEntry{value, false, 0, false, name, comment, named}))
      return kLabelAlreadyDefined;
  } catch (const std::bad_alloc &) {
    return kCouldNotDefineLabel;
  }
  return table.countNonModelWithValue(value) >= 2 ? kSameValueLabel : kOk;
}

int addNamedLabel(LabelTable &table, std::string_view name, std::uint32_t value) {
  if (table.firstWithName(name) != LabelTable::npos) return kLabelAlreadyDefined;
  try {
    table.append(LabelEntry{value, false, 0, false, name.substr(0, 17), {}, false});
  } catch (const std::bad_alloc &) {
    return kCouldNotDefineLabel;
  }
  return kOk;
}
