#include "disasm/symbol_file_output.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/format.h"
#include "symbols/terms.h"

namespace {

constexpr std::string_view modelName = "MODEL";
/// The reader takes at most 254 characters a line with CR LF; the header stays well below.
constexpr std::size_t headerLimit = 200;

/// Bytes that would end or split a line of the file, as the reader sees them: line feed, CR, and
/// the end-of-file mark 26.
bool breaksLine(char c) {
  return c == '\n' || c == '\r' || c == '\x1A';
}

void appendSafe(std::string &text, std::string_view part, std::size_t limit) {
  for (std::size_t i = 0; i < part.size() && i < limit; ++i) {
    const char c = part[i];
    text.push_back(breaksLine(c) ? ' ' : c);
  }
}

/// A label-first line would make a name spelt like a conditional directive start a section; the
/// colon form keeps it a label.
bool needsColonForm(std::string_view name) {
  std::string upper(name);
  for (char &c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "IF" || upper == "ELSE" || upper == "ENDIF";
}

const char *directiveOf(DataAreaKind kind) {
  switch (kind) {
  case DataAreaKind::Bytes:
    return "SA";
  case DataAreaKind::Words:
    return "SAW";
  case DataAreaKind::Text:
    return "SAS";
  case DataAreaKind::Bits:
    return "SAB";
  }
  return "SA";
}

void appendLabelLines(std::string &text, const LabelEntries &labels) {
  // Names and values already defined by a line of the file, as the reader will hold them.
  std::unordered_set<std::string_view> names;
  std::unordered_map<std::uint32_t, std::string_view> values;
  names.reserve(labels.size());
  values.reserve(labels.size());
  for (const LabelEntry &label : labels) {
    const std::string_view name = label.name;
    const bool model = name == modelName;
    std::string_view why;
    std::string_view other;
    if (checkLabelName(name) != Message::ok) {
      why = "not a label name";
    } else if (names.count(name) != 0) {
      why = "name defined before";
    } else if (const auto seen = values.find(label.value); !model && seen != values.end()) {
      why = "same value as ";
      other = seen->second;
    }
    if (!why.empty()) {
      // Reading it would warn; the comment keeps the label in view.
      text += "; ";
      appendSafe(text, name, name.size());
      text += " EQU ";
      text += symbolValueText(label.value);
      text += "  (not defined: ";
      text += why;
      text += other;
      text += ")\n";
      continue;
    }
    names.insert(name);
    if (!model) values.emplace(label.value, name);
    text += name;
    text += needsColonForm(name) ? ": EQU " : " EQU ";
    text += symbolValueText(label.value);
    if (!label.comment.empty()) {
      // The reader keeps everything after the semicolon, leading blanks included.
      text += " ;";
      appendSafe(text, label.comment, label.comment.size());
    }
    text += '\n';
  }
}

void appendAreaLines(std::string &text, std::span<const DataArea> areas) {
  for (const DataArea &area : areas) {
    text += directiveOf(area.kind);
    text += ' ';
    text += symbolValueText(area.start);
    text += ',';
    // Modulo 2^32, as the reader computes the length from the end.
    text += symbolValueText(area.start + area.length - 1);
    if (area.elementSize != 0) {
      text += ',';
      text += symbolValueText(area.elementSize);
    }
    text += '\n';
  }
}

} // namespace

std::string symbolValueText(std::uint32_t value) {
  std::string text = "$";
  if (value > 0xFFFF) {
    appendHex(text, value >> 16, 4);
    text += "<<16|$";
  }
  appendHex(text, value & 0xFFFF, 4);
  return text;
}

std::string symbolFileText(const LabelEntries &labels, std::span<const DataArea> areas,
                           std::string_view headerComment, std::string_view labelOrder) {
  std::string text = "; ";
  appendSafe(text, headerComment, headerLimit);
  text += "\n; Labels in the order of ";
  text += labelOrder;
  text += ", then data areas. Rename a label or change an\n"
          "; area here, then use the file as symbol.h or INCLUDE it there.\n";
  if (!labels.empty()) {
    text += '\n';
    appendLabelLines(text, labels);
  }
  if (!areas.empty()) {
    text += '\n';
    appendAreaLines(text, areas);
  }
  return text;
}
