#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "disasm/auto_labels.h"
#include "disasm/cross_reference.h"

struct DisasmContext;

/// Writes the text for an address operand (label, area-relative name or "$%04X") into
/// operand field `field` of the line; may replace its comment; analysis passes request labels.
/// The output pass records the label it names as a use of kind's sort, or as a table entry.
void nameAddressOperand(DisasmContext &run, int field, ReferenceKind kind, std::uint32_t address,
                        bool tableEntry = false);
/// Area-relative text of an address ("TBL+4*2+1"), or nullopt when no labelled area holds it.
std::optional<std::string> areaRelativeName(DisasmContext &run, std::uint32_t address);
