#include "disasm/decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "cpu/instruction.h"
#include "cpu/opcode_table.h"
#include "disasm/disasm_context.h"
#include "disasm/operand_naming.h"
#include "platform/format.h"

namespace {

constexpr std::uint8_t regABit = 1;
constexpr std::uint8_t regBBit = 2;
constexpr std::uint8_t bothRegs = regABit | regBBit;

constexpr std::uint8_t opLIA = 0x02;
constexpr std::uint8_t opLIB = 0x03;
constexpr std::uint8_t opLIDP = 0x10;
constexpr std::uint8_t opLIDL = 0x11;
constexpr std::uint8_t opLIP = 0x12;
constexpr std::uint8_t opLIQ = 0x13;
constexpr std::uint8_t opCLRA = 0x23;
constexpr std::uint8_t opADIA = 0x74;
constexpr std::uint8_t opSBIA = 0x75;
constexpr std::uint8_t opCALL = 0x78;
constexpr std::uint8_t opCAL = 0xE0;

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

// An internal register number: its symbol-file label if there is one (with that label's
// comment), else hex. Analysis passes only look the label up, which marks it used.
template <bool Text> void registerText(DisasmContext &run, std::uint8_t value) {
  const LabelEntry *label = symbolLabelAt(run, value);
  if constexpr (Text) {
    if (label != nullptr) {
      run.line.operand[0] = label->name;
      run.line.comment = run.labels.commentOfFirstNamed(*label);
      recordLabelUse(run, *label, ReferenceUse::reg);
    } else {
      setByteText(run.line.operand[0], value);
    }
  }
}

// Only the loads and arithmetic that keep A and B meaningful, and the call that reads them.
bool keepsRegisters(std::uint8_t key) {
  return key == opLIA || key == opLIB || key == opCLRA || key == opADIA || key == opSBIA ||
         key == opCAL;
}

template <bool Text>
void decodeImmediate8(DisasmContext &run, const OpcodeEntry &row, std::uint8_t key,
                      std::uint8_t b1) {
  DecoderState &regs = run.decoder;
  switch (key) {
  case opLIA:
    regs.regA = b1;
    regs.knownRegs |= regABit;
    break;
  case opLIB:
    regs.regB = b1;
    regs.knownRegs |= regBBit;
    break;
  case opADIA:
    regs.regA = static_cast<std::uint8_t>(regs.regA + b1);
    regs.knownRegs |= regABit;
    break;
  case opSBIA:
    regs.regA = static_cast<std::uint8_t>(regs.regA - b1);
    regs.knownRegs |= regABit;
    break;
  case opLIDL:
    regs.regDP = (regs.regDP & 0xFF00u) | b1;
    // Named only for the automatic data label it gives; the operand shows the byte below.
    if (regs.dpKnown) nameAddressOperand(run, 0, ReferenceKind::Data, regs.regDP);
    break;
  case opLIP:
  case opLIQ:
    registerText<Text>(run, b1);
    if constexpr (Text) {
      if (run.settings.explain) describe(run.line.comment, row, b1);
    }
    return;
  default:
    break;
  }
  if constexpr (Text) {
    setByteText(run.line.operand[0], b1);
    if (run.settings.explain) describe(run.line.comment, row, b1);
  }
}

// One entry of a CASE2 jump table: "DL value, target" cases, then one "DW target" default.
template <bool Text> void nameCaseEntry(DisasmContext &run, const Instruction &ins) {
  LineRecord &line = run.line;
  if (ins.operandCount == 2) {
    nameAddressOperand(run, 1, ReferenceKind::Jump, ins.operands[1], true);
    if constexpr (Text) {
      line.mnemonic = ins.mnemonic;
      setByteText(line.operand[0], static_cast<std::uint8_t>(ins.operands[0]), true);
      line.cycleIndex = caseEntryCycles;
      if (run.settings.explain)
        line.comment = formatText("IF A=%02X JUMP %s", ins.operands[0], line.operand[1].c_str());
    }
    return;
  }
  nameAddressOperand(run, 0, ReferenceKind::Jump, ins.operands[0], true);
  if constexpr (Text) {
    line.mnemonic = ins.mnemonic;
    line.cycleIndex = caseDefaultCycles;
    if (run.settings.explain) line.comment = formatText("ELSE JUMP %s", line.operand[0].c_str());
  }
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
    if (const LabelEntry *label = labelAt(run, address)) line.label = label->name;
  }

  const Instruction ins = decodeInstruction(f.b, address, regs);
  const OperandKind kind = ins.kind;
  const std::uint8_t key = ins.opcode;
  const std::uint32_t length = ins.length;
  if constexpr (Text) {
    if (ins.row != nullptr) {
      // The step cleared the line, so an append sets it without the general replace.
      line.mnemonic.append(ins.mnemonic);
      line.cycleIndex = ins.row->cycleIndex;
    }
  }

  // An instruction or table entry cut by the image end is no instruction: its bytes that exist
  // are written as data, and nothing is named after bytes that are not there.
  if (address + length - 1 > run.image.end) return cutByImageEnd;

  if (!keepsRegisters(key)) regs.knownRegs = 0;

  const bool explain = Text && settings.explain;
  switch (kind) {
  case OperandKind::noRow:
    if constexpr (Text) {
      line.mnemonic = ins.mnemonic;
      setByteText(line.operand[0], key);
    }
    break;
  case OperandKind::implied:
    if (key == opCLRA) {
      regs.regA = 0;
      regs.knownRegs |= regABit;
    }
    if (explain) line.comment.assign(ins.row->description);
    break;
  case OperandKind::immediate8:
    decodeImmediate8<Text>(run, *ins.row, key, static_cast<std::uint8_t>(ins.operands[0]));
    break;
  case OperandKind::immediate16: {
    const std::uint32_t value = ins.operands[0];
    if (key == opLIDP) {
      nameAddressOperand(run, 0, ReferenceKind::Data, value);
      regs.dpKnown = true;
      regs.regDP = value;
    } else {
      nameAddressOperand(run, 0, key == opCALL ? ReferenceKind::Call : ReferenceKind::Jump, value);
    }
    if (explain) describe(line.comment, *ins.row, value);
    break;
  }
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward: {
    // A backward jump below 0 shows as $FFFFFFxx and names nothing.
    const std::uint32_t target = ins.operands[0];
    nameAddressOperand(run, 0, ReferenceKind::Jump, target);
    if (explain) describe(line.comment, *ins.row, target);
    break;
  }
  case OperandKind::embedded6: {
    const auto value = static_cast<std::uint8_t>(ins.operands[0]);
    registerText<Text>(run, value);
    if (explain) describe(line.comment, *ins.row, value);
    break;
  }
  case OperandKind::call13: {
    const std::uint32_t target = ins.operands[0];
    // B and A loaded just before the call usually hold a data address passed to it.
    if (regs.knownRegs == bothRegs)
      nameAddressOperand(run, 0, ReferenceKind::Data, regs.regB * 256u + regs.regA);
    nameAddressOperand(run, 0, ReferenceKind::Call, target);
    if (explain) describe(line.comment, *ins.row, target);
    break;
  }
  case OperandKind::caseHeader: {
    const std::uint32_t count = ins.operands[0];
    const std::uint32_t value = ins.operands[1];
    if constexpr (Text) setByteText(line.operand[0], static_cast<std::uint8_t>(count), true);
    nameAddressOperand(run, 1, ReferenceKind::Jump, value);
    if (explain) describe(line.comment, *ins.row, count, value);
    break;
  }
  case OperandKind::caseTableStart:
    if (explain) line.comment.assign(ins.row->description);
    break;
  case OperandKind::caseEntry:
    nameCaseEntry<Text>(run, ins);
    break;
  }

  if (settings.labelOffsets) {
    markLabelsInSpan(run, address, length);
    recordInstructionSpan(run, address, length);
  }
  if constexpr (Text) {
    if (settings.detectData && kind != OperandKind::relativeForward)
      line.kindMark = static_cast<std::uint8_t>(kind);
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
