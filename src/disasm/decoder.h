#pragma once

#include <array>
#include <cstdint>

#include "cpu/instruction.h"
#include "disasm/line_record.h"
#include "disasm/reference.h"
#include "disasm/register_tracker.h"
#include "image/memory_image.h"
#include "symbols/data_area_table.h"

class Symbolizer;

/// Decoder state that lives across steps and passes: the CASE2 table position and the registers
/// whose values are known.
struct DecoderState : CaseTableState {
  RegisterTracker tracker;
};

/// What a step of a pass found at its position.
enum class StepKind : std::uint8_t {
  instruction, ///< an instruction (or CASE2 table entry) that lies wholly in the image
  data,        ///< part of a declared area, or an instruction cut by the image end
  zeros,       ///< three zero bytes with "/d": the pass ends here
};

/// One step: its bytes, the instruction they hold and the addresses it refers to.
struct DecodedStep {
  StepKind kind = StepKind::instruction;
  std::uint32_t address = 0;
  std::uint32_t length = 0; ///< bytes the step covers; 0 for zeros
  std::array<std::uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
  std::uint8_t byteCount = 0; ///< bytes of the image in `bytes`, at most 4
  Instruction ins;
  InstructionReferences refs;
};

/// Decodes the step at an address of the image: a declared area's part up to its end, an
/// instruction (its effect on the tracked registers applied), or with stopAtZeros the end of
/// the pass at three zero bytes.
DecodedStep decodeStep(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
                       std::uint32_t address, DecoderState &state);

/// The output pass's line of an instruction step: its bytes and label, its references named by
/// the symbolizer, the operand texts, and with explain the description. With kindMarks ("/d")
/// the line keeps the instruction's operand kind (0 for forward jumps).
void fillInstructionLine(const DecodedStep &step, Symbolizer &symbolizer, bool explain,
                         bool kindMarks, LineRecord &line);
