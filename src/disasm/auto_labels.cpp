#include "disasm/auto_labels.h"

#include <algorithm>
#include <new>
#include <string>

#include "disasm/disasm_context.h"
#include "platform/format.h"
#include "symbols/messages.h"

/// With "/lo": a new label inside an instruction decoded earlier in this pass gets the label at
/// that instruction's start that its definition is relative to.
static void labelInstructionCovering(DisasmContext &run, std::uint32_t address) {
  const auto &cover = run.pass.coveringInstruction;
  const std::uint32_t offset = address - run.image.start;
  if (!run.settings.labelOffsets || run.pass.outputPass || offset >= cover.size()) return;
  if (cover[offset] == 0) return;
  const std::uint32_t base = run.image.start + cover[offset] - 1;
  if (run.labels.firstWithValue(base) == LabelTable::npos) {
    requestAutoLabel(run, ReferenceKind::Jump, base);
  }
}

namespace {

/// The automatic name, or when the table already holds it (a symbol-file label at another
/// address), the name with "_1", "_2" ... added, the first that is free.
std::string freeAutomaticName(const LabelTable &table, std::string name) {
  if (table.firstWithName(name) == LabelTable::npos) return name;
  for (unsigned suffix = 1;; ++suffix) {
    std::string other = name + "_" + std::to_string(suffix);
    if (table.firstWithName(other) == LabelTable::npos) return other;
  }
}

} // namespace

int requestAutoLabel(DisasmContext &run, ReferenceKind kind, std::uint32_t address) {
  const MemoryImage &image = run.image;
  if (address < image.start || address > image.end) return kCouldNotDefineLabel;

  if (kind == ReferenceKind::Jump || kind == ReferenceKind::Call) {
    // A target inside a declared area pulls the candidate to the area's first byte, so that
    // decoding never starts inside an area and splits it; taking the smaller value keeps the
    // candidate moving only downwards, so "/s" passes always settle.
    std::uint32_t candidate = address;
    if (const DataArea *area = run.areas.find(address))
      candidate = std::max(area->start, image.start);
    run.pass.codeStartCandidate = std::min(run.pass.codeStartCandidate, candidate);
  }

  if (!run.pass.autoLabelsEnabled) return kCouldNotDefineLabel;

  LabelTable &table = run.labels;
  if (const std::size_t index = table.firstWithValue(address); index != LabelTable::npos) {
    const std::string_view name = table.entries()[index].name;
    if (kind == ReferenceKind::Call && name.starts_with("LBL")) {
      table.rename(index, freeAutomaticName(table, std::string("MDL").append(name.substr(3))));
    }
    return kLabelAlreadyDefined;
  }

  const char *prefix = kind == ReferenceKind::Call   ? "MDL"
                       : kind == ReferenceKind::Data ? "DAT"
                                                     : "LBL";
  // The prefix and at least four hex digits; an address has at most eight.
  char name[11] = {prefix[0], prefix[1], prefix[2]};
  const char *const nameEnd = putHex(name + 3, address, 4);
  // A symbol-file name spelled like this one at another address keeps its name; this label
  // takes another, so that the source never defines one name twice.
  const std::string freeName =
      freeAutomaticName(table, std::string(name, static_cast<std::size_t>(nameEnd - name)));
  // Out of memory is no warning: the run stops there (the label would be missing).
  table.append(LabelEntry{address, false, 0, false, freeName, {}, false});
  labelInstructionCovering(run, address);
  return kOk;
}

const LabelEntry *labelAt(const LabelTable &labels, std::uint32_t address) {
  const std::size_t index = labels.firstWithValue(address);
  return index == LabelTable::npos ? nullptr : &labels.entries()[index];
}

void requestLabelsFor(DisasmContext &run, const OperandReference &ref) {
  ReferenceKind kind = ReferenceKind::Jump;
  switch (ref.use) {
  case ReferenceUse::reg:
    return;
  case ReferenceUse::call:
    kind = ReferenceKind::Call;
    break;
  case ReferenceUse::data:
    kind = ReferenceKind::Data;
    break;
  case ReferenceUse::jump:
  case ReferenceUse::table:
    break;
  }
  // A data load into a user-named area reads better relative to the area's label; an area that
  // only has an automatic DAT label gets a DAT label of its own at the exact address.
  if (kind == ReferenceKind::Data) {
    const DataArea *area = run.areas.find(ref.address);
    const LabelEntry *areaLabel = area == nullptr ? nullptr : labelAt(run.labels, area->start);
    if (areaLabel != nullptr && !areaLabel->name.starts_with("DAT")) return;
  }
  requestAutoLabel(run, kind, ref.address);
}

std::optional<std::uint32_t> addressOf(const DisasmContext &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return std::nullopt;
  return run.labels.entries()[index].value;
}

const std::string_view *commentOf(const DisasmContext &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return nullptr;
  return &run.labels.entries()[index].comment;
}

int markOffsetLabel(DisasmContext &run, std::uint32_t address, std::uint32_t offset) {
  const std::size_t index = run.labels.firstWithValue(address);
  if (index == LabelTable::npos) return kUndefinedLabel;
  LabelEntry &entry = run.labels.at(index);
  // Marked whether or not it is used yet: a reference later in the output pass still needs the
  // definition, and the EQU block only writes labels that ended up used.
  if (offset != 0) {
    entry.isOffset = true;
    entry.offsetBase = address - offset;
  }
  return kOk;
}

void markLabelsInSpan(DisasmContext &run, std::uint32_t address, std::uint32_t length) {
  std::uint32_t inner = 0;
  for (std::uint32_t i = 1; i < length; ++i) {
    if (run.labels.firstWithValue(address + i) != LabelTable::npos) {
      inner = i;
      break;
    }
  }
  if (inner == 0) return;
  const bool ownLabel = run.labels.firstWithValue(address) != LabelTable::npos;
  if (run.pass.outputPass && ownLabel) {
    markOffsetLabel(run, address + inner, inner);
    return;
  }
  requestAutoLabel(run, ReferenceKind::Jump, address + inner);
  // An inner label can only be defined relative to a label of the instruction itself, so the
  // analysis passes give such an instruction an automatic label of its own.
  if (!run.pass.outputPass && !ownLabel) requestAutoLabel(run, ReferenceKind::Jump, address);
}

void recordInstructionSpan(DisasmContext &run, std::uint32_t address, std::uint32_t length) {
  if (run.pass.outputPass) return;
  auto &cover = run.pass.coveringInstruction;
  if (cover.size() != run.image.capacity) cover.assign(run.image.capacity, 0);
  const std::uint32_t first = address - run.image.start;
  for (std::uint32_t i = 1; i < length && first + i < cover.size(); ++i)
    cover[first + i] = first + 1;
}
