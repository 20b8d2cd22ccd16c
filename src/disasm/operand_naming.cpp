#include "disasm/operand_naming.h"

#include "app/run_state.h"
#include "platform/format.h"

namespace {

constexpr std::size_t areaNameLimit = 30;

// The line takes the comment of the label it names; a label without a comment empties it.
void takeLabelComment(RunState &run, const std::string &name) {
  const std::string *comment = commentOf(run, name);
  run.line.comment = comment != nullptr ? *comment : std::string{};
}

} // namespace

std::optional<std::string> areaRelativeName(RunState &run, std::uint32_t address) {
  const DataArea *found = run.areas.find(address);
  if (found == nullptr) return std::nullopt;
  const DataArea area = *found;
  const LabelEntry *startLabel = labelAt(run, area.start);
  if (startLabel == nullptr) return std::nullopt;
  const std::string name = startLabel->name;

  const std::uint32_t offset = address - area.start;
  const std::uint32_t size = area.elementSize;
  std::string text;
  if (offset == 0)
    text = name;
  else if (size == 0 || offset <= size)
    text = formatText("%s+%u", name.c_str(), offset);
  else if (offset % size != 0)
    text = formatText("%s+%u*%u+%u", name.c_str(), size, offset / size, offset % size);
  else
    text = formatText("%s+%u*%u", name.c_str(), size, offset / size);
  if (text.size() > areaNameLimit) text.resize(areaNameLimit);

  takeLabelComment(run, name);
  return text;
}

void nameAddressOperand(RunState &run, int field, ReferenceKind kind, std::uint32_t address) {
  std::string &text = run.line.operand.at(static_cast<std::size_t>(field));

  if (!run.pass.outputPass) {
    // A data load into a user-named area reads better relative to the area's label; an area
    // that only has an automatic DAT label gets a DAT label of its own at the exact address.
    const std::optional<std::string> relative = areaRelativeName(run, address);
    if (relative && kind == ReferenceKind::Data && relative->compare(0, 3, "DAT") != 0) {
      text = *relative;
      return;
    }
    requestAutoLabel(run, kind, address);
    text = formatText("$%04X", address);
    return;
  }

  if (const LabelEntry *label = labelAt(run, address)) {
    const std::string name = label->name;
    text = name;
    takeLabelComment(run, name);
    return;
  }
  // Asked for every kind: the lookup marks the area's start label used and takes its comment
  // even where the address is then shown as a number.
  const std::optional<std::string> relative = areaRelativeName(run, address);
  if (relative && kind == ReferenceKind::Data)
    text = *relative;
  else
    text = formatText("$%04X", address);
}
