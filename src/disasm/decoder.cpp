#include "disasm/decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "cpu/instruction.h"
#include "cpu/opcode_table.h"
#include "disasm/disasm_context.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t caseEntryCycles = 7;

/// decodeInstruction's result for an instruction that runs past the image end.
constexpr std::uint32_t cutByImageEnd = 0xFFFFFFFF;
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

// Bytes of the image at an offset; those beyond the buffer read as FF.
struct Fetched {
  std::array<std::uint8_t, 4> b{0xFF, 0xFF, 0xFF, 0xFF};
  std::size_t count = 0; ///< bytes that lie in the buffer, at most 4
};

Fetched fetchBytes(const DisasmContext &run) {
  const MemoryImage &image = run.image;
  const std::uint32_t offset = run.pass.currentOffset;
  const std::size_t held = std::min<std::size_t>(image.capacity, image.data.size());
  const std::size_t available = offset < held ? held - offset : 0;
  Fetched fetched;
  if (available >= 4) {
    std::memcpy(fetched.b.data(), image.data.data() + offset, 4);
    fetched.count = 4;
    return fetched;
  }
  fetched.count = available;
  for (std::size_t i = 0; i < fetched.count; ++i)
    fetched.b[i] = image.data[offset + i];
  return fetched;
}

// Bytes from the position to the end of the area, cut at the image end. The area holds the
// position without wrapping, so the result is at least 1 and never carries the position past
// 2^32 - 1.
std::uint32_t areaStepLength(const DataArea &area, std::uint32_t position, std::uint32_t imageEnd) {
  std::uint32_t length = area.length - (position - area.start);
  if (position <= imageEnd) length = std::min(length, imageEnd - position + 1);
  return length;
}

// The output pass names the reference; analysis passes note it and request its label.
template <bool Text> void nameReference(DisasmContext &run, const OperandReference &ref) {
  if constexpr (Text) {
    run.symbolizer.nameOperand(run.line, ref);
  } else {
    run.symbolizer.noteReference(ref);
    requestLabelsFor(run, ref);
  }
}

// The operand texts that name nothing, and with "/c" the description. Runs after the references
// are named: LIDL shows its byte over the pointer's name, and a description quotes the names.
void fillText(DisasmContext &run, const Instruction &ins) {
  LineRecord &line = run.line;
  const bool explain = run.settings.explain;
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
  // The step cleared the line, so an append sets it without the general replace.
  line.mnemonic.append(ins.mnemonic);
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

// Decodes the instruction at the pass position; returns its length, or 0 when the pass ends at
// three zero bytes. With Text (the output pass) it also fills the line; analysis passes only
// make what the passes keep: labels and their used marks, the code-start candidate, and the
// register and case-table state.
template <bool Text> std::uint32_t decodeInstruction(DisasmContext &run) {
  LineRecord &line = run.line;
  DecoderState &regs = run.decoder;
  const DisasmSettings &settings = run.settings;
  const std::uint32_t address = run.pass.currentAddress;

  const Fetched f = fetchBytes(run);
  if (settings.detectData && f.b[0] == 0 && f.b[1] == 0 && f.b[2] == 0) return 0;

  if constexpr (Text) {
    std::copy_n(f.b.begin(), f.count, line.code.begin());
    run.symbolizer.labelLine(line);
  }

  const Instruction ins = decodeInstruction(f.b, address, regs);
  const std::uint32_t length = ins.length;
  // An instruction or table entry cut by the image end is no instruction: its bytes that exist
  // are written as data, and nothing is named after bytes that are not there.
  if (address + length - 1 > run.image.end) {
    if constexpr (Text) {
      if (ins.row != nullptr) {
        line.mnemonic.append(ins.mnemonic);
        line.cycleIndex = ins.row->cycleIndex;
      }
    }
    return cutByImageEnd;
  }

  for (const OperandReference &ref : regs.tracker.track(ins))
    nameReference<Text>(run, ref);
  if constexpr (Text) fillText(run, ins);

  if (settings.labelOffsets) {
    markLabelsInSpan(run, address, length);
    recordInstructionSpan(run, address, length);
  }
  if constexpr (Text) {
    if (settings.detectData && ins.kind != OperandKind::relativeForward)
      line.kindMark = static_cast<std::uint8_t>(ins.kind);
  }
  return length;
}

} // namespace

int decodeStep(DisasmContext &run) {
  LineRecord &line = run.line;
  PassState &pass = run.pass;
  const bool output = pass.outputPass;
  ++run.decodeSteps;
  // Only the output pass writes lines; analysis passes leave the record alone.
  if (output) {
    line.clear();
    line.address = pass.currentAddress;
  }
  pass.dataStep = false;
  pass.stoppedAtZeros = false;

  std::uint32_t length = 0;
  if (const DataArea *area = run.areas.find(pass.currentAddress)) {
    length = areaStepLength(*area, pass.currentAddress, run.image.end);
    pass.dataStep = true;
  } else {
    length = output ? decodeInstruction<true>(run) : decodeInstruction<false>(run);
    if (length == 0) {
      pass.stoppedAtZeros = true;
      return passEnded;
    }
    if (length == cutByImageEnd) {
      length = run.image.end - pass.currentAddress + 1;
      pass.dataStep = true;
    }
  }

  if (output) line.length = length;
  pass.currentOffset += length;
  pass.currentAddress += length;
  return pass.currentAddress > run.image.end ? passEnded : stepContinues;
}
