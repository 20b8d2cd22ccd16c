/*
 * Builds the cross-reference text from the label references the output pass gathers:
 * referencesByLabel groups them by label index in line order, crossReferenceSection writes one row
 * per label in rising address order with its references wrapped in columns, and referenceComment
 * writes the comment lines for one label's references.
 */
#include "disasm/cross_reference.h"

#include <algorithm>
#include <numeric>

#include "platform/format.h"

namespace {

// References per row of the section, and per "; referenced by:" line of the comment text.
constexpr std::size_t sectionPerLine = 4;
constexpr std::size_t commentPerLine = 8;
/// Where the references of a section entry begin: after " %-16s:   %04Xh" and a fill.
constexpr std::size_t referenceColumn = 33;

// One reference as its line address in four hex digits and its use word, such as "0123 call".
void appendReference(std::string &text, const LabelReference &ref) {
  appendHex(text, ref.line, 4);
  text += ' ';
  text += useWord(ref.use);
}

} // namespace

std::string_view useWord(ReferenceUse use) {
  switch (use) {
  case ReferenceUse::jump:
    return "jump";
  case ReferenceUse::call:
    return "call";
  case ReferenceUse::data:
    return "data";
  case ReferenceUse::table:
    return "table";
  case ReferenceUse::reg:
    return "reg";
  }
  return "jump";
}

std::vector<std::vector<LabelReference>> referencesByLabel(std::size_t labelCount,
                                                           std::span<const LabelReference> refs) {
  std::vector<std::vector<LabelReference>> byLabel(labelCount);
  for (const LabelReference &ref : refs) {
    // References whose label index is past the label count are dropped.
    if (ref.label < labelCount) byLabel[ref.label].push_back(ref);
  }
  // The output pass writes lines in rising address order, so this is nearly always sorted.
  for (auto &list : byLabel) {
    std::stable_sort(
        list.begin(), list.end(),
        [](const LabelReference &a, const LabelReference &b) { return a.line < b.line; });
  }
  return byLabel;
}

std::string crossReferenceSection(const LabelEntries &labels, std::span<const LabelReference> refs,
                                  std::string_view title) {
  const auto byLabel = referencesByLabel(labels.size(), refs);
  std::vector<std::size_t> order(labels.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so labels that share an address keep their table order.
  std::stable_sort(order.begin(), order.end(), [&labels](std::size_t a, std::size_t b) {
    return labels[a].value < labels[b].value;
  });

  std::string text = "\n";
  text += title;
  text += "\n LABEL           : ADDRESS(hex)   REFERENCED BY (line address and use)\n"
          "------------------------------------------------------------------\n";
  for (const std::size_t index : order) {
    const LabelEntry &label = labels[index];
    const std::size_t lineStart = text.size();
    text += ' ';
    text += label.name;
    // A name of 16 or more characters gets no padding and pushes the address right.
    if (label.name.size() < 16) text.append(16 - label.name.size(), ' ');
    text += ":   ";
    appendHex(text, label.value, 4);
    text += 'h';
    const auto pad = [&text, lineStart]() {
      const std::size_t used = text.size() - lineStart;
      // Pads up to referenceColumn; a row already past it because of a long name gets one space.
      text.append(used < referenceColumn ? referenceColumn - used : 1, ' ');
    };
    pad();
    const std::vector<LabelReference> &list = byLabel[index];
    if (list.empty()) text += '-';
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Every fourth reference starts a continuation line indented to referenceColumn: six
      // references fill one row with four and the next with two.
      if (i != 0 && i % sectionPerLine == 0) {
        text += '\n';
        text.append(referenceColumn, ' ');
      } else if (i != 0) {
        // Uses have at most five letters: the columns line up.
        text.append(2 + 5 - useWord(list[i - 1].use).size(), ' ');
      }
      appendReference(text, list[i]);
    }
    text += '\n';
  }
  return text;
}

std::string referenceComment(std::span<const LabelReference> refs) {
  // An empty list still yields one line rather than nothing.
  if (refs.empty()) return "; not referenced\n";
  std::string text;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // Every eighth reference opens a new line: the ninth (i = 8) starts the second.
    if (i % commentPerLine == 0) {
      if (i != 0) text += '\n';
      text += "; referenced by: ";
    } else {
      text += ", ";
    }
    appendReference(text, refs[i]);
  }
  text += '\n';
  return text;
}
