#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "disasm/reference.h"
#include "symbols/label_table.h"

struct DisasmContext;

/// How an address is referred to, and so which automatic name it gets.
enum class ReferenceKind : std::uint8_t { Jump = 0, Call = 1, Data = 2 };

/// Asks for an automatic LBL/MDL/DAT label and feeds the code-start tracking. 0, 8 or 11.
int requestAutoLabel(DisasmContext &run, ReferenceKind kind, std::uint32_t address);
/// Asks for the automatic label a reference of an analysis pass calls for: none for a register
/// number, nor for data inside an area whose start has a label of the user's own.
void requestLabelsFor(DisasmContext &run, const OperandReference &ref);
/// The first label at an address; nullptr when there is none. Only looks.
const LabelEntry *labelAt(const LabelTable &labels, std::uint32_t address);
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
