#include "symbols/label_table.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/format.h"
#include "symbols/hash_seed.h"
#include "symbols/messages.h"

namespace {

constexpr std::string_view modelName = "MODEL";

// Entries reserved at the first append, so that a 64 KiB image never makes the table move its
// entries. A block this large is a mapping of its own (from the run's arena or the heap), whose
// pages that are never filled cost no memory.
constexpr std::size_t firstEntryCapacity = std::size_t{1} << 16;

} // namespace

std::uint32_t LabelTable::firstSlotOfHighValue(std::uint32_t value) const {
  const auto it = highFirst_.find(value);
  return it == highFirst_.end() ? 0 : it->second;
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

const std::string_view &LabelTable::commentOfFirstWithName(std::string_view name) const {
  return entries_[firstWithName(name)].comment;
}

std::size_t LabelTable::firstWithName(std::string_view name) const {
  return names_.find(name, entryNames());
}

// Files the entry under its name; the slot keeps the lowest index. A slot must be reserved and
// the entry's shared-name list (if any) prepared.
void LabelTable::indexName(std::size_t index) {
  const NameIndex::Probe probe = names_.probe(entries_[index].name, entryNames());
  if (probe.entry == NameIndex::npos)
    names_.add(probe, index);
  else if (index < probe.entry)
    names_.replace(probe, index);
}

// Takes the entry out of the name index; another entry of the same name takes its place.
void LabelTable::unindexName(std::size_t index) {
  const std::string_view name = entries_[index].name;
  const NameIndex::Probe probe = names_.probe(name, entryNames());
  const auto shared = sharedNames_.find(name);
  if (shared == sharedNames_.end()) {
    names_.erase(probe, entryNames());
    return;
  }
  std::vector<std::size_t> &holders = shared->second;
  holders.erase(std::find(holders.begin(), holders.end(), index));
  names_.replace(probe, holders.front());
  if (holders.size() == 1) sharedNames_.erase(shared);
}

void LabelTable::append(const LabelEntry &entry) {
  appendEntry(entry, false);
}

bool LabelTable::appendNewName(const LabelEntry &entry) {
  return appendEntry(entry, true);
}

// Counts the entries of a value that gets its second entry; the new one is counted when it
// goes in.
void LabelTable::noteSharedValue(std::uint32_t value, std::uint32_t firstOfValue) {
  if (sharedValues_.find(value) == sharedValues_.end())
    sharedValues_.emplace(value, isModel(firstOfValue - 1) ? 0 : 1);
}

// Lists the entries of a name that gets its second entry, the new one (index) among them.
void LabelTable::noteSharedName(std::string_view name, std::size_t holder, std::size_t index) {
  auto [shared, added] = sharedNames_.try_emplace(name);
  try {
    if (added) shared->second.push_back(holder);
    shared->second.push_back(index);
  } catch (...) {
    if (added) sharedNames_.erase(shared);
    throw;
  }
}

bool LabelTable::appendEntry(const LabelEntry &entry, bool onlyNewName) {
  // Everything that can fail happens before the entry goes in; what it changed is undone when a
  // later step fails, so a failed append leaves the table as it was.
  if (entries_.size() == entries_.capacity())
    entries_.reserve(std::max(firstEntryCapacity, entries_.size() * 2));
  names_.reserveOne(entryNames());
  const NameIndex::Probe nameProbe = names_.probe(entry.name, entryNames());
  const std::size_t holder = nameProbe.entry;
  if (onlyNewName && holder != NameIndex::npos) return false;
  const std::string_view keptName = texts_.keep(entry.name);
  const std::string_view keptComment = texts_.keep(entry.comment);
  const std::uint32_t value = entry.value;
  if (value < lowValueCount && lowFirst_.empty()) lowFirst_.assignZeroed(lowValueCount);
  const std::size_t index = entries_.size();
  const std::uint32_t firstOfValue = firstSlotOfValue(value);
  if (firstOfValue != 0) noteSharedValue(value, firstOfValue);
  const bool newHighValue = firstOfValue == 0 && value >= lowValueCount;
  if (newHighValue) highFirst_.emplace(value, static_cast<std::uint32_t>(index + 1));
  if (holder != NameIndex::npos) {
    try {
      noteSharedName(keptName, holder, index);
    } catch (...) {
      if (newHighValue) highFirst_.erase(value);
      throw;
    }
  }

  LabelEntry &added = entries_.emplace_back(entry);
  added.name = keptName;
  added.comment = keptComment;
  if (firstOfValue == 0) {
    if (value < lowValueCount) lowFirst_[value] = static_cast<std::uint32_t>(index + 1);
  } else if (!isModel(index)) {
    ++sharedValues_[value];
  }
  if (holder == NameIndex::npos) names_.add(nameProbe, index);
  return true;
}

void LabelTable::rename(std::size_t index, std::string_view newName) {
  LabelEntry &entry = entries_[index];
  if (entry.name == newName) return;
  names_.reserveOne(entryNames());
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
  entries_.clear();
  entries_.shrink_to_fit();
  texts_.release();
  lowFirst_.release();
  highFirst_.clear();
  sharedValues_.clear();
  names_.clear();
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

Message addSymbolLabel(LabelTable &table, std::string_view name, std::string_view comment,
                       std::uint32_t value) {
  // A symbol file written with "/sym" holds START and the automatic labels of its run; they keep
  // naming memory only, as they did there.
  const bool named = name != "START" && !isAutomaticName(name, value);
  // Only a value that had a label already can have two now.
  const bool valueTaken = table.firstWithValue(value) != LabelTable::npos;
  // Out of memory stops the run (std::bad_alloc goes on up): a missing name is no warning.
  if (!table.appendNewName(LabelEntry{value, 0, name, comment, false, false, named}))
    return Message::labelAlreadyDefined;
  return valueTaken && table.countNonModelWithValue(value) >= 2 ? Message::sameValueLabel
                                                                : Message::ok;
}

Message addNamedLabel(LabelTable &table, std::string_view name, std::uint32_t value) {
  if (table.firstWithName(name) != LabelTable::npos) return Message::labelAlreadyDefined;
  table.append(LabelEntry{value, 0, name.substr(0, 17), {}, false, false, false});
  return Message::ok;
}

// The field order keeps the padding at the end: a larger entry spreads the table over more pages.
static_assert(sizeof(void *) != 8 || sizeof(LabelEntry) == 48);
