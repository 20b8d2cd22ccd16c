#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "symbols/label_table.h"

struct DisasmContext;

/// How an address is referred to, and so which automatic name it gets.
enum class ReferenceKind : std::uint8_t { Jump = 0, Call = 1, Data = 2 };

/// Asks for an automatic LBL/MDL/DAT label and feeds the code-start tracking. 0, 8 or 11.
int requestAutoLabel(DisasmContext &run, ReferenceKind kind, std::uint32_t address);
/// The first label at an address, marked used; nullptr when there is none.
const LabelEntry *labelAt(DisasmContext &run, std::uint32_t address);
/// The first label at an address if the symbol file defined it, marked used; else nullptr.
/// Internal register numbers are named only by such labels: an automatic label names a memory
/// address that merely has the same number.
const LabelEntry *symbolLabelAt(DisasmContext &run, std::uint32_t address);
/// Value of the first label with this name.
std::optional<std::uint32_t> addressOf(const DisasmContext &run, std::string_view name);
/// Comment of the first label with this name; nullptr when there is no such label.
const std::string_view *commentOf(const DisasmContext &run, std::string_view name);
/// Marks the label at address as lying offset bytes into an instruction. 0 or 10.
int markOffsetLabel(DisasmContext &run, std::uint32_t address, std::uint32_t offset);
/// Finds the first label inside an instruction and marks it relative to the instruction's label.
void markLabelsInSpan(DisasmContext &run, std::uint32_t address, std::uint32_t length);
/// Notes, in an analysis pass with "/lo", which instruction covers each of its inner bytes.
void recordInstructionSpan(DisasmContext &run, std::uint32_t address, std::uint32_t length);
