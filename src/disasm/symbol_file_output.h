#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/auto_labels.h"
#include "symbols/data_area_table.h"

/// The text of a symbol file that gives a later run what this run learned: one
/// "NAME EQU $XXXX ;comment" line for every label in table order, then one "SA", "SAW", "SAS" or
/// "SAB" line with start, end and element size for every area in declaration order. Read as
/// symbol.h it defines the same labels in the same order and the same areas, without a warning:
/// a label whose name or value an earlier line already took is written as a comment line. The
/// first line is the comment headerComment (its control characters replaced), the second says
/// the labels come in labelOrder ("the map list" for a disassembly). Lines end in "\n".
std::string symbolFileText(const LabelEntries &labels, std::span<const DataArea> areas,
                           std::string_view headerComment,
                           std::string_view labelOrder = "the map list");

/// An operand that reads back as the value: "$XXXX" up to $FFFF, "$HHHH<<16|$LLLL" above, since
/// a term holds at most $FFFF.
std::string symbolValueText(std::uint32_t value);
