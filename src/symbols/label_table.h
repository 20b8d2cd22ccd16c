#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbols/hash_seed.h"
#include "symbols/messages.h"
#include "symbols/name_index.h"
#include "symbols/text_pool.h"

/// A label. The flags follow the texts, so that an entry takes 48 bytes instead of 56: a dense
/// image has an entry for nearly every instruction, and the passes read them in address order
/// scattered over the table.
struct LabelEntry {
  std::uint32_t value = 0;
  std::uint32_t offsetBase = 0;
  /// Name and comment; once the entry is in a table, they view the table's own copies, so an
  /// entry owns nothing and a table of tens of thousands goes without a pass over its entries.
  std::string_view name;
  std::string_view comment;
  bool used = false;
  bool isOffset = false;
  /// Read from the symbol file, as opposed to "START" and the automatic LBL/MDL/DAT labels; a
  /// symbol-file label named START or under the automatic name of its own value counts as
  /// automatic.
  bool fromSymbolFile = false;
};

using LabelEntries = std::pmr::vector<LabelEntry>;

/// All labels in insertion order (the map list and EQU block print that order), indexed by
/// value and by name so that every lookup gives what a scan from the front would give.
class LabelTable {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  /// A table whose entries, indexes and texts take their memory from memory.
  explicit LabelTable(std::pmr::memory_resource *memory = std::pmr::get_default_resource())
      : entries_(memory), texts_(memory), lowFirst_(memory), names_(hashSeed_, memory) {}

  const LabelEntries &entries() const { return entries_; }
  LabelEntry &at(std::size_t index) { return entries_[index]; }
  std::int32_t count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  /// Index of the first entry with this value, or npos.
  std::size_t firstWithValue(std::uint32_t value) const {
    const std::uint32_t slot = firstSlotOfValue(value);
    return slot == 0 ? npos : slot - 1;
  }
  /// Index of the first entry with this name, or npos.
  std::size_t firstWithName(std::string_view name) const;
  /// Comment of the first entry with this entry's name, as commentOf gives it; without a lookup
  /// while every name is held by one entry only.
  const std::string_view &commentOfFirstNamed(const LabelEntry &entry) const {
    return sharedNames_.empty() ? entry.comment : commentOfFirstWithName(entry.name);
  }
  /// Entries with this value whose name is not "MODEL".
  std::uint32_t countNonModelWithValue(std::uint32_t value) const;

  /// Appends an entry; throws std::bad_alloc when memory is exhausted (the table is unchanged).
  void append(const LabelEntry &entry);
  /// Appends the entry unless an entry already has its name; false (nothing added) then.
  bool appendNewName(const LabelEntry &entry);
  /// Gives an entry a new name in place (the LBL to MDL rename).
  void rename(std::size_t index, std::string_view newName);
  void clear();

  /// Index slots examined by all lookups so far: a measure of the table's work that tests use to
  /// check that it grows in step with the image.
  std::uint64_t probes() const { return probes_ + names_.probes(); }

private:
  /// The hash of the table's maps, keyed by the table's seed like the name index, so that no
  /// choice of values or names makes them pile up in one bucket.
  struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(std::uint32_t value) const;
    std::size_t operator()(std::string_view name) const;
  };
  bool appendEntry(const LabelEntry &entry, bool onlyNewName);
  const std::string_view &commentOfFirstWithName(std::string_view name) const;
  void noteSharedValue(std::uint32_t value, std::uint32_t firstOfValue);
  void noteSharedName(std::string_view name, std::size_t holder, std::size_t index);
  /// First entry (index + 1, 0 for none) of the value; the addresses are one array lookup.
  std::uint32_t firstSlotOfValue(std::uint32_t value) const {
    ++probes_;
    if (value < lowValueCount) return lowFirst_.empty() ? 0 : lowFirst_[value];
    return firstSlotOfHighValue(value);
  }
  std::uint32_t firstSlotOfHighValue(std::uint32_t value) const;
  void setFirstOfValue(std::uint32_t value, std::size_t index);
  bool isModel(std::size_t index) const;
  /// The name of each entry, for the name index.
  auto entryNames() const {
    return [this](std::size_t index) { return entries_[index].name; };
  }
  void indexName(std::size_t index);
  void unindexName(std::size_t index);

  static constexpr std::uint32_t lowValueCount = 0x10000;

  /// Seed of every hash of the table, fresh for each table from the system's random source.
  std::uint64_t hashSeed_ = freshHashSeed();
  LabelEntries entries_;
  TextPool texts_;
  /// First entry (index + 1, 0 for none) of each value below 0x10000, the addresses; larger
  /// values go to the map.
  ZeroedArray<std::uint32_t> lowFirst_;
  std::unordered_map<std::uint32_t, std::uint32_t, SeededHash> highFirst_{0, SeededHash{hashSeed_}};
  /// Entries not named "MODEL", for the values held by more than one entry; a value with one
  /// entry counts that entry alone.
  std::unordered_map<std::uint32_t, std::uint32_t, SeededHash> sharedValues_{0,
                                                                             SeededHash{hashSeed_}};
  /// The first entry of each name.
  NameIndex names_;
  /// Names held by more than one entry, with all their entry indexes in ascending order.
  std::unordered_map<std::string_view, std::vector<std::size_t>, SeededHash> sharedNames_{
      0, SeededHash{hashSeed_}};
  mutable std::uint64_t probes_ = 0;
};

/// Whether name is the automatic name of value: "LBL", "MDL" or "DAT" and its four hex digits.
bool isAutomaticName(std::string_view name, std::uint32_t value);
/// Adds a label read from the symbol file unless a label has its name: ok, labelAlreadyDefined,
/// couldNotDefineLabel (no memory) or sameValueLabel (added, with a warning).
Message addSymbolLabel(LabelTable &table, std::string_view name, std::string_view comment,
                       std::uint32_t value);
/// Adds a label by name ("START") unless a label has that name: ok, labelAlreadyDefined or
/// couldNotDefineLabel (no memory).
Message addNamedLabel(LabelTable &table, std::string_view name, std::uint32_t value);
