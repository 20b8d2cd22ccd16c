#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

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

  bool operator==(const DecoderState &) const = default;
};

/// What a step of a pass found at its position.
enum class StepKind : std::uint8_t {
  instruction, ///< an instruction (or CASE2 table entry) that lies wholly in the image
  data,        ///< part of a declared area, or an instruction cut by the image end
  zeros,       ///< three zero bytes with "/d": the pass ends here
};

/// One step: its bytes, the instruction they hold and the addresses it refers to. The small
/// fields share one 8-byte slot ahead of the instruction: the step log holds a step for nearly
/// every instruction of the image.
struct DecodedStep {
  std::uint32_t address = 0;
  std::uint32_t length = 0; ///< bytes the step covers; 0 for zeros
  std::array<std::uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
  StepKind kind = StepKind::instruction;
  std::uint8_t byteCount = 0; ///< bytes of the image in `bytes`, at most 4
  Instruction ins;
  InstructionReferences refs;

  bool operator==(const DecodedStep &) const = default;
};

/// Decodes the step at an address of the image: a declared area's part up to its end, an
/// instruction (its effect on the tracked registers applied), or with stopAtZeros the end of
/// the pass at three zero bytes.
DecodedStep decodeStep(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
                       std::uint32_t address, DecoderState &state);

/// The steps of the last analysis pass, each with the decoder state it left, so that the output
/// pass, which walks the same bytes, takes them instead of decoding them again. A step is taken
/// only where the pass stands at its address in the state it was decoded from; anywhere else
/// (another start, or registers still known from the end of the pass before) it is decoded.
class StepLog {
public:
  /// A log whose entries live in memory (the run's arena: few, large pages).
  explicit StepLog(std::pmr::memory_resource &memory) : entries_(&memory) {}
  /// A new logged pass from the address in the state.
  void start(std::uint32_t address, const DecoderState &state);
  /// decodeStep, and the step and the state it leaves logged.
  const DecodedStep &decode(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
                            std::uint32_t address, DecoderState &state);
  /// A pass from the address in the state follows the log from its first step.
  void replayFrom(std::uint32_t address, const DecoderState &state);
  /// The next step of a pass that follows the log: the logged one when it applies, else
  /// decodeStep's. Valid until the next call.
  const DecodedStep &next(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
                          std::uint32_t address, DecoderState &state) {
    if (inStep_ && next_ < entries_.size() && entries_[next_].step.address == address) {
      state = entries_[next_].after;
      return entries_[next_++].step;
    }
    return decodeAside(image, areas, stopAtZeros, address, state);
  }

private:
  struct Entry {
    /// The step decoded in place, then the state it leaves.
    Entry(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
          std::uint32_t address, DecoderState &state)
        : step(decodeStep(image, areas, stopAtZeros, address, state)), after(state) {}
    DecodedStep step;
    DecoderState after;
  };
  const DecodedStep &decodeAside(const MemoryImage &image, const DataAreaTable &areas,
                                 bool stopAtZeros, std::uint32_t address, DecoderState &state);

  std::uint32_t startAddress_ = 0;
  DecoderState startState_;
  std::pmr::vector<Entry> entries_;
  std::size_t next_ = 0; ///< the entry of the following pass's next step
  bool inStep_ = false;  ///< the following pass's state is the one the next entry was decoded from
  DecodedStep decoded_;  ///< a step the following pass decoded itself
};

/// The output pass's line of an instruction step: its bytes and label, its references named by
/// the symbolizer, the operand texts, and with explain the description. With kindMarks ("/d")
/// the line keeps the instruction's operand kind (0 for forward jumps).
void fillInstructionLine(const DecodedStep &step, Symbolizer &symbolizer, bool explain,
                         bool kindMarks, LineRecord &line);
