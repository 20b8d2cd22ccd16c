/*
 * Keeps labels in the order they were added, along with three indexes: the first entry for each
 * value, a count per value of names other than MODEL, and the entry indexes for each name in
 * ascending order. `append` and `rename` are the only calls that change entries, and they keep all
 * three indexes in step. The free functions add labels from symbol lines, from plain names and
 * from references, where an automatic name is a prefix plus the hex address. The analysis passes
 * record which instruction covers each image byte. Under "/lo", a new label inside an earlier
 * instruction then also gets a label at that instruction's start.
 */
#include "disasm/label_table.h"

#include <algorithm>
#include <new>

#include "app/run_state.h"
#include "platform/format.h"
#include "symbols/messages.h"

namespace {

// Names equal to this are left out of the per-value counts, so a MODEL label never makes a value
// count as shared.
constexpr std::string_view modelName = "MODEL";

} // namespace

/// With "/lo": a new label inside an instruction decoded earlier in this pass gets the label at
/// that instruction's start that its definition is relative to.
static void labelInstructionCovering(RunState &run, std::uint32_t address) {
  // Per image offset, `cover` holds the covering instruction's start offset plus one, and 0 means
  // nothing covers it. For example, an instruction at offset 0x10 of length 3 sets entries 0x11
  // and 0x12 to 0x11, so the base here is start + 0x10.
  const auto &cover = run.pass.coveringInstruction;
  const std::uint32_t offset = address - run.image.start;
  if (!run.settings.labelOffsets || run.pass.outputPass || offset >= cover.size()) return;
  if (cover[offset] == 0) return;
  const std::uint32_t base = run.image.start + cover[offset] - 1;
  if (run.labels.firstWithValue(base) == LabelTable::npos) {
    requestAutoLabel(run, ReferenceKind::Jump, base);
  }
}

std::size_t LabelTable::firstWithValue(std::uint32_t value) const {
  auto it = firstByValue_.find(value);
  return it == firstByValue_.end() ? npos : it->second;
}

std::size_t LabelTable::firstWithName(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() || it->second.empty() ? npos : it->second.front();
}

std::uint32_t LabelTable::countNonModelWithValue(std::uint32_t value) const {
  auto it = nonModelByValue_.find(value);
  return it == nonModelByValue_.end() ? 0 : it->second;
}

void LabelTable::append(LabelEntry entry) {
  const std::size_t index = entries_.size();
  entries_.push_back(std::move(entry));
  const LabelEntry &added = entries_.back();
  // `try_emplace` leaves an existing entry alone, so `firstWithValue` keeps returning the earliest
  // label added with that value.
  firstByValue_.try_emplace(added.value, index);
  if (added.name != modelName) ++nonModelByValue_[added.value];
  byName_[added.name].push_back(index);
}

void LabelTable::rename(std::size_t index, std::string newName) {
  LabelEntry &entry = entries_[index];
  // Assumes `index` is in its name's list. An emptied list is erased from the map.
  auto &oldList = byName_[entry.name];
  oldList.erase(std::find(oldList.begin(), oldList.end(), index));
  if (oldList.empty()) byName_.erase(entry.name);
  const bool wasModel = entry.name == modelName;
  const bool isModel = newName == modelName;
  if (wasModel && !isModel) ++nonModelByValue_[entry.value];
  if (!wasModel && isModel) --nonModelByValue_[entry.value];
  entry.name = std::move(newName);
  auto &newList = byName_[entry.name];
  // `lower_bound` keeps each name's list ascending, so `front()` in `firstWithName` is always the
  // earliest entry.
  newList.insert(std::lower_bound(newList.begin(), newList.end(), index), index);
}

void LabelTable::clear() {
  entries_.clear();
  firstByValue_.clear();
  nonModelByValue_.clear();
  byName_.clear();
}

int addSymbolLabel(RunState &run, const LineRecord &record, std::uint32_t value) {
  LabelTable &table = run.labels;
  if (table.firstWithName(record.label) != LabelTable::npos) return kLabelAlreadyDefined;
  try {
    table.append(LabelEntry{value, false, 0, false, record.label, record.comment});
  } catch (const std::bad_alloc &) {
    return kCouldNotDefineLabel;
  }
  // The label is added even when another non-MODEL label shares the value; the code only reports
  // that case.
  return table.countNonModelWithValue(value) >= 2 ? kSameValueLabel : kOk;
}

int addNamedLabel(RunState &run, std::string_view name, std::uint32_t value) {
  LabelTable &table = run.labels;
  if (table.firstWithName(name) != LabelTable::npos) return kLabelAlreadyDefined;
  try {
    // The stored name is at most the first 17 characters of `name`.
    table.append(LabelEntry{value, false, 0, false, std::string(name.substr(0, 17)), {}});
  } catch (const std::bad_alloc &) {
    return kCouldNotDefineLabel;
  }
  return kOk;
}

int requestAutoLabel(RunState &run, ReferenceKind kind, std::uint32_t address) {
  const MemoryImage &image = run.image;
  // The bounds are inclusive. An address outside them changes nothing, not even the code start
  // candidate.
  if (address < image.start || address > image.end) return kCouldNotDefineLabel;

  if (kind == ReferenceKind::Jump || kind == ReferenceKind::Call) {
    // A target inside a declared area pulls the candidate to the area's last byte; taking the
    // smaller value keeps the candidate moving only downwards, so "/s" passes always settle.
    std::uint32_t candidate = address;
    bool lower = true;
    if (const DataArea *area = run.areas.find(address)) {
      // For example, an area starting at 0x8000 with length 0x10 gives 0x800F. An area reaching
      // past the image end leaves the candidate unchanged.
      candidate = area->start + area->length - 1;
      lower = candidate <= image.end;
    }
    if (lower) run.pass.codeStartCandidate = std::min(run.pass.codeStartCandidate, candidate);
  }

  // The candidate above is updated even when automatic labels are turned off.
  if (!run.pass.autoLabelsEnabled) return kCouldNotDefineLabel;

  LabelTable &table = run.labels;
  if (const std::size_t index = table.firstWithValue(address); index != LabelTable::npos) {
    const std::string &name = table.entries()[index].name;
    // A call to an existing LBL label renames it with the MDL prefix, keeping the suffix, so
    // LBL4000 becomes MDL4000. It still reports the label as already defined.
    if (kind == ReferenceKind::Call && name.compare(0, 3, "LBL") == 0) {
      table.rename(index, "MDL" + name.substr(3));
    }
    return kLabelAlreadyDefined;
  }

  const char *prefix = kind == ReferenceKind::Call   ? "MDL"
                       : kind == ReferenceKind::Data ? "DAT"
                                                     : "LBL";
  try {
    // For example, a Data reference to 0x1234 gives "DAT1234"; the address has at least four hex
    // digits.
    table.append(LabelEntry{address, false, 0, false, formatText("%s%04X", prefix, address), {}});
  } catch (const std::bad_alloc &) {
    // The warning is printed only once per run, however many appends fail.
    if (!run.limitWarningShown) {
      run.say("Warning: No more labels can be added.\n");
      run.limitWarningShown = true;
    }
    return kCouldNotDefineLabel;
  }
  labelInstructionCovering(run, address);
  return kOk;
}

const LabelEntry *labelAt(RunState &run, std::uint32_t address) {
  const std::size_t index = run.labels.firstWithValue(address);
  if (index == LabelTable::npos) return nullptr;
  LabelEntry &entry = run.labels.at(index);
  // Finding a label through this call marks it used, so the EQU block writes it.
  entry.used = true;
  return &entry;
}

std::optional<std::uint32_t> addressOf(const RunState &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return std::nullopt;
  return run.labels.entries()[index].value;
}

const std::string *commentOf(const RunState &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return nullptr;
  return &run.labels.entries()[index].comment;
}

int markOffsetLabel(RunState &run, std::uint32_t address, std::uint32_t offset) {
  const std::size_t index = run.labels.firstWithValue(address);
  if (index == LabelTable::npos) return kUndefinedLabel;
  LabelEntry &entry = run.labels.at(index);
  // Marked whether or not it is used yet: a reference later in the output pass still needs the
  // definition, and the EQU block only writes labels that ended up used.
  if (offset != 0) {
    entry.isOffset = true;
    // For example, address 0x4002 with offset 2 gives base 0x4000. An offset of 0 leaves the entry
    // unmarked.
    entry.offsetBase = address - offset;
  }
  return kOk;
}

void markLabelsInSpan(RunState &run, std::uint32_t address, std::uint32_t length) {
  std::uint32_t inner = 0;
  // Looks only at bytes 1 to length-1 and stops at the first label found, so at most one inner
  // label is handled per span.
  for (std::uint32_t i = 1; i < length; ++i) {
    if (run.labels.firstWithValue(address + i) != LabelTable::npos) {
      inner = i;
      break;
    }
  }
  if (inner == 0) return;
  const bool ownLabel = run.labels.firstWithValue(address) != LabelTable::npos;
  // In the output pass, an instruction with its own label defines the inner label relative to
  // itself and requests nothing new.
  if (run.pass.outputPass && ownLabel) {
    markOffsetLabel(run, address + inner, inner);
    return;
  }
  requestAutoLabel(run, ReferenceKind::Jump, address + inner);
  // An inner label can only be defined relative to a label of the instruction itself, so the
  // analysis passes give such an instruction an automatic label of its own.
  if (!run.pass.outputPass && !ownLabel) requestAutoLabel(run, ReferenceKind::Jump, address);
}

void recordInstructionSpan(RunState &run, std::uint32_t address, std::uint32_t length) {
  if (run.pass.outputPass) return;
  auto &cover = run.pass.coveringInstruction;
  // The table is resized and zeroed whenever its size differs from the image capacity.
  if (cover.size() != run.image.capacity) cover.assign(run.image.capacity, 0);
  const std::uint32_t first = address - run.image.start;
  // Byte 0 of the instruction is never written, and the loop stops at the end of the table.
  for (std::uint32_t i = 1; i < length && first + i < cover.size(); ++i)
    cover[first + i] = first + 1;
}
