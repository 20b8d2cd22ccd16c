#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/auto_labels.h"
#include "disasm/reference.h"

/// One use of a label by a written line.
struct LabelReference {
  std::uint32_t line = 0;  ///< address of the line
  std::uint32_t label = 0; ///< index of the label in the table
  ReferenceUse use = ReferenceUse::jump;
};

/// What "/xref" collects during the output pass: every use of a label by a line that is
/// written, once per use, and for source output where each label line of the body begins.
struct CrossReference {
  /// Records whose list takes its memory from memory (a run's arena: a dense image records
  /// tens of thousands of uses).
  explicit CrossReference(std::pmr::memory_resource *memory = std::pmr::get_default_resource())
      : references(memory) {}

  bool enabled = false;
  std::pmr::vector<LabelReference> references;
  struct Definition {
    std::uint64_t offset = 0; ///< bytes of the body written before the label line
    std::uint32_t label = 0;
  };
  std::vector<Definition> definitions;
  std::uint64_t bodyBytes = 0; ///< bytes of the body written so far

  void record(std::uint32_t line, std::size_t label, ReferenceUse use) {
    if (enabled) references.push_back({line, static_cast<std::uint32_t>(label), use});
  }
};

/// The word a reference list shows for a use: "jump", "call", "data", "table", "reg".
std::string_view useWord(ReferenceUse use);

/// The references of each label, in the order of the lines' addresses: entry i lists label i.
std::vector<std::vector<LabelReference>> referencesByLabel(std::size_t labelCount,
                                                           std::span<const LabelReference> refs);

/// The listing's cross-reference section: a title line naming the source, a heading, and one
/// entry per label in the order of the label values (equal values in table order), each with
/// its references as "XXXX use", four a line; "-" for a label without references.
std::string crossReferenceSection(const LabelEntries &labels, std::span<const LabelReference> refs,
                                  std::string_view title);

/// The comment lines that precede a label's definition in source output:
/// "; referenced by: XXXX use, XXXX use" with eight references a line, or "; not referenced".
std::string referenceComment(std::span<const LabelReference> refs);
