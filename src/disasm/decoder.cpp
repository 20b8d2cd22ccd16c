#include "disasm/decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "cpu/instruction.h"
#include "cpu/opcode_table.h"
#include "disasm/symbolizer.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t caseEntryCycles = 7;
constexpr std::uint32_t caseDefaultCycles = 18;

// Descriptions are formats taken from the opcode table at run time. A table test checks that
// every row's placeholders match its operand kind, so at most two unsigned values are consumed.
std::string formatDescription(const OpcodeEntry &row, unsigned first, unsigned second) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return formatText(row.description.data(), first, second);
#pragma GCC diagnostic pop
}

// The description of the row with its values, into the line's comment. The table's placeholders
// are all "%02X" or "%04X", expanded here as printf would without a printf call per line ("/c"
// describes every instruction in every pass); any other format goes through printf.
void describe(std::string &comment, const OpcodeEntry &row, unsigned first, unsigned second = 0) {
  const std::string_view format = row.description;
  const unsigned values[2] = {first, second};
  std::size_t next = 0;
  comment.clear();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      comment.push_back(format[i]);
      continue;
    }
    const std::string_view placeholder = format.substr(i, 4);
    const int digits = placeholder == "%02X" ? 2 : placeholder == "%04X" ? 4 : 0;
    if (digits == 0 || next == 2) {
      comment = formatDescription(row, first, second);
      return;
    }
    appendHex(comment, values[next++], digits);
    i += 3;
  }
}

// "$%02X", with a comma after it for the first operand of a two-operand line. Operand bytes are
// the most frequent texts of a run, so they skip printf.
void setByteText(std::string &text, std::uint8_t value, bool comma = false) {
  setHexText(text, "$", value, 2, comma ? ',' : '\0');
}

// Bytes of the image at an offset, those beyond the buffer as FF; how many lie in it.
void fetchBytes(const MemoryImage &image, std::uint32_t offset, DecodedStep &step) {
  const std::size_t held = std::min<std::size_t>(image.capacity, image.data.size());
  const std::size_t available = offset < held ? held - offset : 0;
  if (available >= 4) {
    std::memcpy(step.bytes.data(), image.data.data() + offset, 4);
    step.byteCount = 4;
    return;
  }
  step.byteCount = static_cast<std::uint8_t>(available);
  for (std::size_t i = 0; i < available; ++i)
    step.bytes[i] = image.data[offset + i];
}

// Bytes from the position to the end of the area, cut at the image end. The area holds the
// position without wrapping, so the result is at least 1 and never carries the position past
// 2^32 - 1.
std::uint32_t areaStepLength(const DataArea &area, std::uint32_t position, std::uint32_t imageEnd) {
  std::uint32_t length = area.length - (position - area.start);
  if (position <= imageEnd) length = std::min(length, imageEnd - position + 1);
  return length;
}

// The operand texts that name nothing, and with "/c" the description. Runs after the references
// are named: LIDL shows its byte over the pointer's name, and a description quotes the names.
void fillText(LineRecord &line, const Instruction &ins, bool explain) {
  if (ins.row == nullptr) {
    line.mnemonic = ins.mnemonic;
    if (ins.kind == OperandKind::noRow) {
      setByteText(line.operand[0], ins.opcode);
    } else if (ins.operandCount == 2) {
      setByteText(line.operand[0], static_cast<std::uint8_t>(ins.operands[0]), true);
      line.cycleIndex = caseEntryCycles;
      if (explain)
        line.comment = formatText("IF A=%02X JUMP %s", ins.operands[0], line.operand[1].c_str());
    } else {
      line.cycleIndex = caseDefaultCycles;
      if (explain) line.comment = formatText("ELSE JUMP %s", line.operand[0].c_str());
    }
    return;
  }
  const OpcodeEntry &row = *ins.row;
  line.mnemonic = ins.mnemonic;
  line.cycleIndex = row.cycleIndex;
  if (row.kind == OperandKind::caseHeader)
    setByteText(line.operand[0], static_cast<std::uint8_t>(ins.operands[0]), true);
  else if (row.role == OperandRole::immediate)
    setByteText(line.operand[0], static_cast<std::uint8_t>(ins.operands[0]));
  if (!explain) return;
  if (ins.operandCount == 0)
    line.comment.assign(row.description);
  else
    describe(line.comment, row, ins.operands[0], ins.operands[1]);
}

} // namespace

DecodedStep decodeStep(const MemoryImage &image, const DataAreaTable &areas, bool stopAtZeros,
                       std::uint32_t address, DecoderState &state) {
  DecodedStep step;
  step.address = address;
  if (const DataArea *area = areas.find(address)) {
    step.kind = StepKind::data;
    step.length = areaStepLength(*area, address, image.end);
    return step;
  }
  fetchBytes(image, address - image.start, step);
  if (stopAtZeros && step.bytes[0] == 0 && step.bytes[1] == 0 && step.bytes[2] == 0) {
    step.kind = StepKind::zeros;
    return step;
  }
  step.ins = decodeInstruction(step.bytes, address, state);
  step.length = step.ins.length;
  // An instruction or table entry cut by the image end is no instruction: its bytes that exist
  // are written as data, and nothing is named after bytes that are not there.
  if (address + step.length - 1 > image.end) {
    step.kind = StepKind::data;
    step.length = image.end - address + 1;
    return step;
  }
  step.refs = state.tracker.track(step.ins);
  return step;
}

// The step log holds a step for nearly every instruction: a larger step touches more pages.
static_assert(sizeof(void *) != 8 || sizeof(DecodedStep) == 80);

void StepLog::start(std::uint32_t address, const DecoderState &state) {
  startAddress_ = address;
  startState_ = state;
  entries_.clear();
  next_ = 0;
  inStep_ = false;
}

const DecodedStep &StepLog::decode(const MemoryImage &image, const DataAreaTable &areas,
                                   bool stopAtZeros, std::uint32_t address, DecoderState &state) {
  // Every step but a pass's last covers at least one byte, so a pass takes at most a step a byte
  // from its start to the image end, and one more. Room for them all from the first step spares
  // the log the moves of its entries as it grows; the pages it never fills stay untouched. The
  // room is counted from the image start, so that a pass starting lower than the one before (the
  // start moved back) finds it already there instead of touching a fresh block.
  if (entries_.empty() && address <= image.end)
    entries_.reserve(std::size_t{image.end - std::min(address, image.start)} + 2);
  return entries_.emplace_back(image, areas, stopAtZeros, address, state).step;
}

void StepLog::replayFrom(std::uint32_t address, const DecoderState &state) {
  next_ = 0;
  inStep_ = address == startAddress_ && state == startState_;
}

const DecodedStep &StepLog::decodeAside(const MemoryImage &image, const DataAreaTable &areas,
                                        bool stopAtZeros, std::uint32_t address,
                                        DecoderState &state) {
  decoded_ = decodeStep(image, areas, stopAtZeros, address, state);
  // Decoded from another state, the step may still leave the state the log has after it (the
  // registers it tracks loaded again); from there on the log applies again.
  inStep_ = next_ < entries_.size() && entries_[next_].step.address == address &&
            state == entries_[next_].after;
  ++next_;
  return decoded_;
}

void fillInstructionLine(const DecodedStep &step, Symbolizer &symbolizer, bool explain,
                         bool kindMarks, LineRecord &line) {
  // All four bytes in one copy; those beyond the image's end (a step cut by it) show as 0.
  line.code = step.bytes;
  if (step.byteCount < line.code.size())
    std::fill(line.code.begin() + step.byteCount, line.code.end(), std::uint8_t{0});
  symbolizer.labelLine(line);
  for (const OperandReference &ref : step.refs)
    symbolizer.nameOperand(line, ref);
  fillText(line, step.ins, explain);
  if (kindMarks && step.ins.kind != OperandKind::relativeForward)
    line.kindMark = static_cast<std::uint8_t>(step.ins.kind);
}
