#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "disasm/cross_reference.h"
#include "disasm/line_record.h"
#include "disasm/reference.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

/// Turns addresses into names. It owns what naming leaves behind: the used marks of the labels
/// (the source's EQU block defines every used label no line defines) and, with "/xref", the
/// record of each use by a written line. Lookups elsewhere never mark anything.
class Symbolizer {
public:
  Symbolizer(LabelTable &labels, const DataAreaTable &areas, CrossReference &xref)
      : labels_(labels), areas_(areas), xref_(xref) {}

  /// The first label at the address, now marked used (a line or an operand names it); nullptr
  /// when there is none.
  const LabelEntry *use(std::uint32_t address);
  /// Gives the line the first label at its address, with the label's comment, and marks it used.
  void labelLine(LineRecord &line);
  /// Output pass: writes the name of a reference into its operand field (a label, an
  /// area-relative name for data, else "$XXXX"), takes the comment of the label it names, marks
  /// that label used and records the use. Register numbers are named only by symbol-file labels.
  void nameOperand(LineRecord &line, const OperandReference &ref);
  /// Output pass: a word of a word area, named by the label at its value or as "$XXXX".
  void nameWord(LineRecord &line, std::uint32_t value);
  /// The area-relative name of an address ("TBL+4*2+1"), the comment of the area's start label
  /// taken into the line; nullopt when no area with a start label holds the address.
  std::optional<std::string> areaRelativeName(LineRecord &line, std::uint32_t address);
  /// Records of uses so far, to drop those of a line that is written as data after all.
  std::size_t useCount() const { return xref_.references.size(); }
  void dropUsesAfter(std::size_t count) { xref_.references.resize(count); }

private:
  /// The first label at the address if the symbol file defined it.
  const LabelEntry *symbolLabelAt(std::uint32_t address) const;
  void record(const LabelEntry &label, ReferenceUse use, std::size_t field, LineRecord &line);
  bool writeAreaRelativeName(std::uint32_t address, std::string &text,
                             const LabelEntry **startLabel);

  LabelTable &labels_;
  const DataAreaTable &areas_;
  CrossReference &xref_;
};
