#include "disasm/operand_naming.h"

#include "disasm/disasm_context.h"
#include "platform/format.h"

namespace {

constexpr std::size_t areaNameLimit = 30;

// The line takes the comment of the label it names; a label without a comment empties it.
void takeLabelComment(DisasmContext &run, const LabelEntry &label) {
  run.line.comment = run.labels.commentOfFirstNamed(label);
}

void setAddressText(std::string &text, std::uint32_t address) {
  setHexText(text, "$", address, 4);
}

// The label at the start of the declared area that holds the address, marked used; nullptr when
// no area holds it or its start has no label.
const LabelEntry *areaStartLabel(DisasmContext &run, std::uint32_t address) {
  const DataArea *area = run.areas.find(address);
  return area == nullptr ? nullptr : labelAt(run, area->start);
}

ReferenceUse useOf(ReferenceKind kind, bool tableEntry) {
  if (tableEntry) return ReferenceUse::table;
  switch (kind) {
  case ReferenceKind::Jump:
    return ReferenceUse::jump;
  case ReferenceKind::Call:
    return ReferenceUse::call;
  case ReferenceKind::Data:
    return ReferenceUse::data;
  }
  return ReferenceUse::jump;
}

// Writes the area-relative text into `text`; false (text untouched) when no labelled area holds
// the address. On success *startLabel is the area's start label.
bool writeAreaRelativeName(DisasmContext &run, std::uint32_t address, std::string &text,
                           const LabelEntry **startLabelOut = nullptr) {
  const DataArea *found = run.areas.find(address);
  if (found == nullptr) return false;
  const DataArea area = *found;
  const LabelEntry *startLabel = labelAt(run, area.start);
  if (startLabel == nullptr) return false;
  const std::string_view name = startLabel->name;

  const std::uint32_t offset = address - area.start;
  const std::uint32_t size = area.elementSize;
  text = name;
  if (offset != 0) {
    text.push_back('+');
    if (size == 0 || offset <= size) {
      appendDecimal(text, offset);
    } else {
      appendDecimal(text, size);
      text.push_back('*');
      appendDecimal(text, offset / size);
      if (offset % size != 0) {
        text.push_back('+');
        appendDecimal(text, offset % size);
      }
    }
  }
  if (text.size() > areaNameLimit) text.resize(areaNameLimit);

  takeLabelComment(run, *startLabel);
  if (startLabelOut != nullptr) *startLabelOut = startLabel;
  return true;
}

} // namespace

std::optional<std::string> areaRelativeName(DisasmContext &run, std::uint32_t address) {
  std::string text;
  if (!writeAreaRelativeName(run, address, text)) return std::nullopt;
  return text;
}

void recordLabelUse(DisasmContext &run, const LabelEntry &label, ReferenceUse use) {
  if (!run.xref.enabled) return;
  const auto index = static_cast<std::size_t>(&label - run.labels.entries().data());
  run.xref.record(run.line.address, index, use);
}

void nameAddressOperand(DisasmContext &run, int field, ReferenceKind kind, std::uint32_t address,
                        bool tableEntry) {
  if (!run.pass.outputPass) {
    // Analysis passes only request labels; the text is left to the output pass. The area's
    // start label is looked up (and so marked used) as the output pass's naming does.
    const LabelEntry *areaLabel = areaStartLabel(run, address);
    // A data load into a user-named area reads better relative to the area's label; an area
    // that only has an automatic DAT label gets a DAT label of its own at the exact address.
    if (areaLabel != nullptr && kind == ReferenceKind::Data && !areaLabel->name.starts_with("DAT"))
      return;
    requestAutoLabel(run, kind, address);
    return;
  }

  std::string &text = run.line.operand.at(static_cast<std::size_t>(field));
  if (const LabelEntry *label = labelAt(run, address)) {
    text = label->name;
    takeLabelComment(run, *label);
    recordLabelUse(run, *label, useOf(kind, tableEntry));
    return;
  }
  // Asked for every kind: the lookup marks the area's start label used and takes its comment
  // even where the address is then shown as a number.
  const LabelEntry *startLabel = nullptr;
  if (!writeAreaRelativeName(run, address, text, &startLabel) || kind != ReferenceKind::Data)
    setAddressText(text, address);
  else
    recordLabelUse(run, *startLabel, useOf(kind, tableEntry));
}
