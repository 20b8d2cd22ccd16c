#include "disasm/symbolizer.h"

#include "platform/format.h"

namespace {

constexpr std::size_t areaNameLimit = 30;

/// The line shows the comment of the label it names last. Most labels have none, and a line
/// starts with none: then there is nothing to copy.
void takeComment(LineRecord &line, std::string_view comment) {
  if (!comment.empty() || !line.comment.empty()) line.comment = comment;
}

} // namespace

const LabelEntry *Symbolizer::use(std::uint32_t address) {
  const std::size_t index = labels_.firstWithValue(address);
  if (index == LabelTable::npos) return nullptr;
  LabelEntry &entry = labels_.at(index);
  entry.used = true;
  return &entry;
}

void Symbolizer::labelLine(LineRecord &line) {
  const std::size_t index = labels_.firstWithValue(line.address);
  if (index == LabelTable::npos) return;
  LabelEntry &entry = labels_.at(index);
  entry.used = true;
  line.label = entry.name;
  line.labelIndex = static_cast<std::uint32_t>(index);
  line.labelComment = labels_.commentOfFirstNamed(entry);
}

const LabelEntry *Symbolizer::symbolLabelAt(std::uint32_t address) const {
  const std::size_t index = labels_.firstWithValue(address);
  if (index == LabelTable::npos || !labels_.entries()[index].fromSymbolFile) return nullptr;
  return &labels_.entries()[index];
}

// Inline: it runs for nearly every named operand, and the call cost about as much as its work.
inline void Symbolizer::record(const LabelEntry &label, ReferenceUse use, std::size_t field,
                               LineRecord &line) {
  const auto index = static_cast<std::uint32_t>(&label - labels_.entries().data());
  OperandTarget &target = line.target[field];
  target.label = index;
  if (xref_.enabled) xref_.record(line.address, index, use);
}

// Writes the area-relative text into `text`; false (text untouched) when no labelled area holds
// the address. On success *startLabel is the area's start label, marked used.
bool Symbolizer::writeAreaRelativeName(std::uint32_t address, std::string &text,
                                       const LabelEntry **startLabel) {
  const DataArea *found = areas_.find(address);
  if (found == nullptr) return false;
  const DataArea area = *found;
  const LabelEntry *start = use(area.start);
  if (start == nullptr) return false;
  const std::uint32_t offset = address - area.start;
  const std::uint32_t size = area.elementSize;
  text = start->name;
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
  *startLabel = start;
  return true;
}

std::optional<std::string> Symbolizer::areaRelativeName(LineRecord &line, std::uint32_t address) {
  std::string text;
  const LabelEntry *startLabel = nullptr;
  if (!writeAreaRelativeName(address, text, &startLabel)) return std::nullopt;
  takeComment(line, labels_.commentOfFirstNamed(*startLabel));
  return text;
}

void Symbolizer::nameOperand(LineRecord &line, const OperandReference &ref) {
  std::string &text = line.operand[ref.field];
  line.target[ref.field] = OperandTarget{ref.address, OperandTarget::noLabel, ref.use, true};
  if (ref.use == ReferenceUse::reg) {
    const auto value = static_cast<std::uint8_t>(ref.address);
    if (const LabelEntry *label = symbolLabelAt(value)) {
      labels_.at(static_cast<std::size_t>(label - labels_.entries().data())).used = true;
      text = label->name;
      takeComment(line, labels_.commentOfFirstNamed(*label));
      record(*label, ReferenceUse::reg, ref.field, line);
    } else {
      setHexText(text, "$", value, 2);
    }
    return;
  }
  if (const LabelEntry *label = use(ref.address)) {
    text = label->name;
    takeComment(line, labels_.commentOfFirstNamed(*label));
    record(*label, ref.use, ref.field, line);
    return;
  }
  // Asked for every use: the lookup marks the area's start label used and takes its comment
  // even where the address is then shown as a number.
  const LabelEntry *startLabel = nullptr;
  if (writeAreaRelativeName(ref.address, text, &startLabel))
    takeComment(line, labels_.commentOfFirstNamed(*startLabel));
  if (startLabel == nullptr || ref.use != ReferenceUse::data)
    setHexText(text, "$", ref.address, 4);
  else
    record(*startLabel, ref.use, ref.field, line);
}

void Symbolizer::nameWord(LineRecord &line, std::uint32_t value) {
  line.target[0] = OperandTarget{value, OperandTarget::noLabel, ReferenceUse::table, true};
  if (const LabelEntry *label = use(value)) {
    line.operand[0] = label->name;
    takeComment(line, labels_.commentOfFirstNamed(*label));
    record(*label, ReferenceUse::table, 0, line);
  } else {
    setHexText(line.operand[0], "$", value, 4);
  }
}
