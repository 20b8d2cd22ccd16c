#include "disasm/auto_labels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "disasm/line_printer.h"
#include "symbols/messages.h"

namespace {

/// Room for an automatic name: a prefix of three letters and up to eight hex digits.
using AutomaticName = std::array<char, 11>;

/// The automatic name, or when the table already holds it (a symbol-file label at another
/// address), the name with "_1", "_2" ... added, the first that is free.
std::string freeAutomaticName(const LabelTable &table, std::string name) {
  if (table.firstWithName(name) == LabelTable::npos) return name;
  for (unsigned suffix = 1;; ++suffix) {
    std::string other = name + "_" + std::to_string(suffix);
    if (table.firstWithName(other) == LabelTable::npos) return other;
  }
}

/// The first inner byte of an instruction that has a label; 0 when none has.
std::uint32_t firstInnerLabel(const LabelTable &labels, std::uint32_t address,
                              std::uint32_t length) {
  for (std::uint32_t i = 1; i < length; ++i) {
    if (labels.firstWithValue(address + i) != LabelTable::npos) return i;
  }
  return 0;
}

/// The automatic name of a label of kind's sort at the address: its prefix and the address in
/// at least four hex digits, written to out.
std::string_view automaticName(ReferenceKind kind, std::uint32_t address, AutomaticName &out) {
  static constexpr char prefixes[][4] = {"LBL", "MDL", "DAT"}; // by ReferenceKind
  std::memcpy(out.data(), prefixes[static_cast<std::size_t>(kind)], 3);
  const char *const end = putHex4(out.data() + 3, address);
  return {out.data(), static_cast<std::size_t>(end - out.data())};
}

} // namespace

const LabelEntry *labelAt(const LabelTable &labels, std::uint32_t address) {
  const std::size_t index = labels.firstWithValue(address);
  return index == LabelTable::npos ? nullptr : &labels.entries()[index];
}

void markInnerLabel(LabelTable &labels, std::uint32_t address, std::uint32_t length) {
  const std::uint32_t inner = firstInnerLabel(labels, address, length);
  if (inner == 0 || labels.firstWithValue(address) == LabelTable::npos) return;
  // Marked whether or not it is used yet: a reference later in the output pass still needs the
  // definition, and the EQU block only writes labels that ended up used.
  LabelEntry &entry = labels.at(labels.firstWithValue(address + inner));
  entry.isOffset = true;
  entry.offsetBase = address;
}

/// With "/lo": a new label inside an instruction decoded earlier in this pass gets the label at
/// that instruction's start that its definition is relative to.
void AutoLabelPolicy::labelInstructionCovering(std::uint32_t address) {
  const std::uint32_t offset = address - image_.start;
  if (offset >= coveringInstruction_.size()) return;
  if (coveringInstruction_[offset] == 0) return;
  const std::uint32_t base = image_.start + coveringInstruction_[offset] - 1;
  if (labels_.firstWithValue(base) == LabelTable::npos) request(ReferenceKind::Jump, base);
}

Message AutoLabelPolicy::request(ReferenceKind kind, std::uint32_t address) {
  return request(kind, address, areas_.find(address));
}

Message AutoLabelPolicy::request(ReferenceKind kind, std::uint32_t address, const DataArea *area) {
  if (address < image_.start || address > image_.end) return Message::couldNotDefineLabel;

  if (kind == ReferenceKind::Jump || kind == ReferenceKind::Call) {
    // A target inside a declared area pulls the candidate to the area's first byte, so that
    // decoding never starts inside an area and splits it; taking the smaller value keeps the
    // candidate moving only downwards, so "/s" passes always settle.
    const std::uint32_t candidate = area == nullptr ? address : std::max(area->start, image_.start);
    codeStartCandidate_ = std::min(codeStartCandidate_, candidate);
  }

  if (!enabled_) return Message::couldNotDefineLabel;

  if (const std::size_t index = labels_.firstWithValue(address); index != LabelTable::npos) {
    const std::string_view name = labels_.entries()[index].name;
    if (kind == ReferenceKind::Call && name.starts_with("LBL")) {
      labels_.rename(index, freeAutomaticName(labels_, std::string("MDL").append(name.substr(3))));
    }
    return Message::labelAlreadyDefined;
  }

  AutomaticName nameText;
  const std::string_view name = automaticName(kind, address, nameText);
  // A symbol-file name spelled like this one at another address keeps its name; this label
  // takes another, so that the source never defines one name twice. The name is usually free,
  // and then the one lookup of the append is all it costs.
  // Out of memory is no warning: the run stops there (the label would be missing).
  if (!labels_.appendNewName(LabelEntry{address, 0, name, {}, false, false, false})) {
    const std::string freeName = freeAutomaticName(labels_, std::string(name));
    labels_.append(LabelEntry{address, 0, freeName, {}, false, false, false});
  }
  if (labelOffsets_) labelInstructionCovering(address);
  return Message::ok;
}

void AutoLabelPolicy::markRegisterLabel(std::uint8_t reg) {
  const std::size_t index = labels_.firstWithValue(reg);
  if (index != LabelTable::npos && labels_.entries()[index].fromSymbolFile)
    labels_.at(index).used = true;
}

const LabelEntry *AutoLabelPolicy::markAreaLabel(const DataArea *area) {
  if (area == nullptr) return nullptr;
  const std::size_t index = labels_.firstWithValue(area->start);
  if (index == LabelTable::npos) return nullptr;
  labels_.at(index).used = true;
  return &labels_.entries()[index];
}

void AutoLabelPolicy::reference(const OperandReference &ref) {
  ReferenceKind kind = ReferenceKind::Jump;
  switch (ref.use) {
  case ReferenceUse::reg:
    markRegisterLabel(static_cast<std::uint8_t>(ref.address));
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
  // The area the address lies in, looked up once for its label, the data rule and the code
  // start.
  const DataArea *area = areas_.find(ref.address);
  const LabelEntry *areaLabel = markAreaLabel(area);
  // A data load into a user-named area reads better relative to the area's label; an area that
  // only has an automatic DAT label gets a DAT label of its own at the exact address.
  if (kind == ReferenceKind::Data && areaLabel != nullptr && !areaLabel->name.starts_with("DAT"))
    return;
  request(kind, ref.address, area);
}

void AutoLabelPolicy::instruction(std::uint32_t address, std::uint32_t length) {
  if (const std::uint32_t inner = firstInnerLabel(labels_, address, length); inner != 0) {
    const bool ownLabel = labels_.firstWithValue(address) != LabelTable::npos;
    request(ReferenceKind::Jump, address + inner);
    // An inner label can only be defined relative to a label of the instruction itself, so
    // such an instruction gets an automatic label of its own.
    if (!ownLabel) request(ReferenceKind::Jump, address);
  }
  if (coveringInstruction_.size() != image_.capacity)
    coveringInstruction_.assign(image_.capacity, 0);
  const std::uint32_t first = address - image_.start;
  for (std::uint32_t i = 1; i < length && first + i < coveringInstruction_.size(); ++i)
    coveringInstruction_[first + i] = first + 1;
}
