#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_block.h"

struct LineRecord;
struct RunState;

/// How an address is referred to, and so which automatic name it gets.
enum class ReferenceKind : std::uint8_t { Jump = 0, Call = 1, Data = 2 };

struct LabelEntry {
  std::uint32_t value = 0;
  bool used = false;
  std::uint32_t offsetBase = 0;
  bool isOffset = false;
  /// Name and comment; once the entry is in a table, they view the table's own copies, so an
  /// entry owns nothing and a table of tens of thousands goes without a pass over its entries.
  std::string_view name;
  std::string_view comment;
  /// Read from the symbol file, as opposed to "START" and the automatic LBL/MDL/DAT labels; a
  /// symbol-file label named START or under the automatic name of its own value counts as
  /// automatic.
  bool fromSymbolFile = false;
};

/// Holds the text of label names and comments in a few large chunks that never move, so that
/// the tens of thousands of labels of a large symbol file cost neither a heap block each nor
/// fresh pages of heap one by one.
class TextPool {
public:
  TextPool() = default;
  TextPool(TextPool &&other) noexcept;
  TextPool &operator=(TextPool &&other) noexcept;
  TextPool(const TextPool &) = delete;
  TextPool &operator=(const TextPool &) = delete;
  ~TextPool() { release(); }

  /// A copy of text that stays in place until release; throws std::bad_alloc.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (room_ < text.size()) startChunk(text.size());
    char *const place = free_;
    text.copy(place, text.size());
    free_ += text.size();
    room_ -= text.size();
    return {place, text.size()};
  }
  void release() noexcept;

private:
  struct Chunk {
    char *data;
    std::size_t size;
  };
  void startChunk(std::size_t atLeast);

  std::vector<Chunk> chunks_;
  char *free_ = nullptr; ///< the unused rest of the last chunk
  std::size_t room_ = 0;
};

/// The entries of a table; their storage comes from large blocks once it is large.
using LabelEntries = std::vector<LabelEntry, LargeBlockAllocator<LabelEntry>>;

/// All labels in insertion order (the map list and EQU block print that order), indexed by
/// value and by name so that every lookup gives what a scan from the front would give.
class LabelTable {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  const LabelEntries &entries() const { return entries_; }
  LabelEntry &at(std::size_t index) { return entries_[index]; }
  std::int32_t count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  /// Index of the first entry with this value, or npos.
  std::size_t firstWithValue(std::uint32_t value) const;
  /// Index of the first entry with this name, or npos.
  std::size_t firstWithName(std::string_view name) const;
  /// Comment of the first entry with this entry's name, as commentOf gives it; without a lookup
  /// while every name is held by one entry only.
  const std::string_view &commentOfFirstNamed(const LabelEntry &entry) const;
  /// Entries with this value whose name is not "MODEL".
  std::uint32_t countNonModelWithValue(std::uint32_t value) const;

  /// Appends an entry; throws std::bad_alloc when memory is exhausted (the table is unchanged).
  void append(LabelEntry entry);
  /// Appends the entry unless an entry already has its name; false (nothing added) then.
  bool appendNewName(LabelEntry entry);
  /// Gives an entry a new name in place (the LBL to MDL rename).
  void rename(std::size_t index, std::string_view newName);
  void clear();

  /// Index slots examined by all lookups so far: a measure of the table's work that tests use to
  /// check that it grows in step with the image.
  std::uint64_t probes() const { return probes_; }

private:
  static std::uint64_t freshHashSeed();

  using SlotArray = ZeroedArray<std::uint32_t>;
  using TagArray = ZeroedArray<std::uint8_t>;
  /// The hash of the table's maps, keyed by the table's seed like the name index, so that no
  /// choice of values or names makes them pile up in one bucket.
  struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(std::uint32_t value) const;
    std::size_t operator()(std::string_view name) const;
  };
  struct NameProbe {
    std::size_t pos;
    std::uint32_t hash;
  };

  bool appendEntry(LabelEntry &&entry, bool onlyNewName);
  std::uint32_t firstSlotOfValue(std::uint32_t value) const;
  void setFirstOfValue(std::uint32_t value, std::size_t index);
  bool isModel(std::size_t index) const;
  NameProbe findNameSlot(std::string_view name) const;
  void reserveNameSlot();
  void fillNameSlot(std::size_t pos, std::size_t index, std::uint32_t hash);
  void eraseNameSlot(std::size_t pos);
  void indexName(std::size_t index);
  void unindexName(std::size_t index);

  /// Seed of every hash of the table, fresh for each table from the system's random source.
  std::uint64_t hashSeed_ = freshHashSeed();
  LabelEntries entries_;
  TextPool texts_;
  /// First entry (index + 1, 0 for none) of each value below 0x10000, the addresses; larger
  /// values go to the map.
  SlotArray lowFirst_;
  std::unordered_map<std::uint32_t, std::uint32_t, SeededHash> highFirst_{0, SeededHash{hashSeed_}};
  /// Entries not named "MODEL", for the values held by more than one entry; a value with one
  /// entry counts that entry alone.
  std::unordered_map<std::uint32_t, std::uint32_t, SeededHash> sharedValues_{0,
                                                                             SeededHash{hashSeed_}};
  /// Linear probing over the first entry (index + 1, 0 = empty) of each name, at most half full,
  /// with a tag byte per slot (0 = empty) from the name's hash.
  SlotArray nameSlots_;
  TagArray nameTags_;
  std::size_t namesIndexed_ = 0;
  /// Names held by more than one entry, with all their entry indexes in ascending order.
  std::unordered_map<std::string_view, std::vector<std::size_t>, SeededHash> sharedNames_{
      0, SeededHash{hashSeed_}};
  mutable std::uint64_t probes_ = 0;
};

/// Whether name is the automatic name of value: "LBL", "MDL" or "DAT" and its four hex digits.
bool isAutomaticName(std::string_view name, std::uint32_t value);
/// Adds a label read from the symbol file (name and comment from the record). 0, 8, 11 or 20.
int addSymbolLabel(RunState &run, const LineRecord &record, std::uint32_t value);
/// Adds a label by name ("START"). 0, 8 or 11.
int addNamedLabel(RunState &run, std::string_view name, std::uint32_t value);
/// Asks for an automatic LBL/MDL/DAT label and feeds the code-start tracking. 0, 8 or 11.
int requestAutoLabel(RunState &run, ReferenceKind kind, std::uint32_t address);
/// The first label at an address, marked used; nullptr when there is none.
const LabelEntry *labelAt(RunState &run, std::uint32_t address);
/// The first label at an address if the symbol file defined it, marked used; else nullptr.
/// Internal register numbers are named only by such labels: an automatic label names a memory
/// address that merely has the same number.
const LabelEntry *symbolLabelAt(RunState &run, std::uint32_t address);
/// Value of the first label with this name.
std::optional<std::uint32_t> addressOf(const RunState &run, std::string_view name);
/// Comment of the first label with this name; nullptr when there is no such label.
const std::string_view *commentOf(const RunState &run, std::string_view name);
/// Marks the label at address as lying offset bytes into an instruction. 0 or 10.
int markOffsetLabel(RunState &run, std::uint32_t address, std::uint32_t offset);
/// Finds the first label inside an instruction and marks it relative to the instruction's label.
void markLabelsInSpan(RunState &run, std::uint32_t address, std::uint32_t length);
/// Notes, in an analysis pass with "/lo", which instruction covers each of its inner bytes.
void recordInstructionSpan(RunState &run, std::uint32_t address, std::uint32_t length);
