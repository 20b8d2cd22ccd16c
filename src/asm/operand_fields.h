#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cpu/opcode_table.h"

/// How many operands the row's instruction is written with.
int operandCount(const OpcodeEntry &row);

/// What is wrong with the operands of an instruction that the encoder refused as out of range,
/// in the assembler's words: the value and the range of its field ("value $100 out of range
/// $00..$FF for LIA"), or for a relative jump the target, its distance and the reach.
std::string fieldProblem(const OpcodeEntry &row, std::uint32_t address, const std::uint32_t *values,
                         int count);

/// The operand (from 0) that fieldProblem speaks of.
int fieldAt(const OpcodeEntry &row, const std::uint32_t *values, int count);
