#pragma once

// The pieces of one disassembly laid out side by side, for tests that drive its steps one at a
// time the way the Disassembler does: a pass position, the decoder, the line of the last step,
// the automatic-label policy of the analysis passes and the symbolizer and line writer of the
// output pass.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/auto_labels.h"
#include "disasm/data_area_output.h"
#include "disasm/decoder.h"
#include "disasm/disassembler.h"
#include "disasm/image_area.h"
#include "disasm/line_writer.h"
#include "disasm/symbolizer.h"
#include "platform/memory_platform.h"
#include "test_support.h"

inline constexpr int stepContinues = 0;
inline constexpr int passEnded = 1;

/// Where the pass of a DisasmRun stands, and what its last step was.
struct RigPass {
  std::uint32_t currentAddress = 0;
  std::uint32_t currentOffset = 0;
  bool outputPass = false;
  bool autoLabelsEnabled = false;
  std::uint32_t codeStartCandidate = 0;
  bool dataStep = false;       ///< the last step was data (an area, or an instruction cut short)
  bool stoppedAtZeros = false; ///< the last step ended the pass at three zero bytes
};

struct DisasmRun {
  explicit DisasmRun(Platform &p) : platform(p) {}
  DisasmRun(const DisasmRun &) = delete;
  DisasmRun &operator=(const DisasmRun &) = delete;

  Platform &platform;
  DisasmSettings settings;
  MemoryImage image;
  LabelTable labels;
  DataAreaTable areas;
  RigPass pass;
  DecoderState decoder;
  LineRecord line;
  CrossReference xref;
  Symbolizer symbolizer{labels, areas, xref};
  std::string outputName = "out.lst";
  std::unique_ptr<ByteStream> output;
  /// The output pass's line-start marks, which the writer fills.
  std::vector<std::uint8_t> lineStarts;

  /// The policy, made at its first use with the settings of that moment; the pass fields are
  /// handed over around each use.
  template <typename Use> auto withPolicy(Use use) {
    if (!policy_) policy_.emplace(labels, areas, image, settings.labelOffsets);
    policy_->enable(pass.autoLabelsEnabled);
    policy_->setCodeStartCandidate(pass.codeStartCandidate);
    struct Back {
      DisasmRun &run;
      ~Back() { run.pass.codeStartCandidate = run.policy_->codeStartCandidate(); }
    } back{*this};
    return use(*policy_);
  }
  /// The writer of the output pass on `output`, made at its first use.
  LineWriter &writer() {
    if (!writer_) {
      const bool source = settings.sourceMode != SourceMode::listing;
      lineStarts.assign(image.length, 0);
      writer_.emplace(*output, settings.sourceMode, settings.useTabs, image.start, lineStarts,
                      settings.crossReference && source ? &xref : nullptr);
    }
    return *writer_;
  }
  PictureFiles &pictures() {
    if (!pictures_) pictures_.emplace(platform, settings.sourceName, outputName);
    return *pictures_;
  }

private:
  std::optional<AutoLabelPolicy> policy_;
  std::optional<LineWriter> writer_;
  std::optional<PictureFiles> pictures_;
};

/// A rig over an in-memory platform.
struct DisasmTest {
  MemoryPlatform platform;
  DisasmRun run{platform};
};

/// Loads bytes into the rig's image at start, as a reader would.
inline void loadImage(DisasmRun &run, std::uint32_t start, const std::vector<std::uint8_t> &bytes) {
  loadImage(run.image, start, bytes);
}

/// One step at the pass position, as the Disassembler's passes make it: the output pass fills
/// run.line, an analysis pass hands the references to the policy. passEnded when the pass is
/// over.
inline int decodeStep(DisasmRun &run) {
  RigPass &pass = run.pass;
  if (pass.outputPass) {
    run.line.clear();
    run.line.address = pass.currentAddress;
  }
  const DecodedStep step =
      decodeStep(run.image, run.areas, run.settings.detectData, pass.currentAddress, run.decoder);
  pass.dataStep = step.kind == StepKind::data;
  pass.stoppedAtZeros = step.kind == StepKind::zeros;
  if (pass.stoppedAtZeros) return passEnded;
  if (step.kind == StepKind::instruction) {
    if (pass.outputPass) {
      fillInstructionLine(step, run.symbolizer, run.settings.explain, run.settings.detectData,
                          run.line);
      if (run.settings.labelOffsets) markInnerLabel(run.labels, step.address, step.length);
    } else {
      run.withPolicy([&](AutoLabelPolicy &policy) {
        for (const OperandReference &ref : step.refs)
          policy.reference(ref);
        if (run.settings.labelOffsets) policy.instruction(step.address, step.length);
      });
    }
  }
  if (pass.outputPass) run.line.length = step.length;
  pass.currentOffset += step.length;
  pass.currentAddress += step.length;
  return pass.currentAddress > run.image.end ? passEnded : stepContinues;
}

inline Message requestAutoLabel(DisasmRun &run, ReferenceKind kind, std::uint32_t address) {
  return run.withPolicy([&](AutoLabelPolicy &policy) { return policy.request(kind, address); });
}

/// The labels an instruction's span calls for: in the output pass the inner label's offset
/// mark, in an analysis pass the automatic labels.
inline void markLabelsInSpan(DisasmRun &run, std::uint32_t address, std::uint32_t length) {
  if (run.pass.outputPass) {
    markInnerLabel(run.labels, address, length);
    return;
  }
  run.withPolicy([&](AutoLabelPolicy &policy) { policy.instruction(address, length); });
}

/// Names an address operand in field `field` of run.line (output pass) or hands it to the
/// policy (analysis pass).
inline void nameAddressOperand(DisasmRun &run, int field, ReferenceKind kind, std::uint32_t address,
                               bool tableEntry = false) {
  const ReferenceUse use = tableEntry                    ? ReferenceUse::table
                           : kind == ReferenceKind::Call ? ReferenceUse::call
                           : kind == ReferenceKind::Data ? ReferenceUse::data
                                                         : ReferenceUse::jump;
  const OperandReference ref{address, use, static_cast<std::uint8_t>(field)};
  if (run.pass.outputPass) {
    run.symbolizer.nameOperand(run.line, ref);
    return;
  }
  run.withPolicy([&](AutoLabelPolicy &policy) { policy.reference(ref); });
}

inline std::optional<std::string> areaRelativeName(DisasmRun &run, std::uint32_t address) {
  return run.symbolizer.areaRelativeName(run.line, address);
}

/// The output pass's data writer over the rig.
inline DataWriter dataWriter(DisasmRun &run) {
  DataWriter writer(run.image, run.areas, run.symbolizer, run.writer(),
                    run.settings.imageFiles ? &run.pictures() : nullptr,
                    run.settings.sourceMode == SourceMode::listing);
  writer.drawTextArt(run.settings.textArt);
  return writer;
}

inline void writeDataRange(DisasmRun &run, std::int64_t first, std::int64_t last) {
  dataWriter(run).writeRange(first, last);
}

inline void writeByteLines(DisasmRun &run, std::int64_t first, std::int64_t last) {
  dataWriter(run).writeBytes(first, last);
}

/// Writes a Bits area as a picture into run.line, as the data writer does with "/img".
inline OutputResult writeImageArea(DisasmRun &run, std::uint32_t offset, std::uint32_t length,
                                   std::uint32_t elementSize) {
  run.line.clear();
  run.line.address = run.image.start + offset;
  run.symbolizer.labelLine(run.line);
  return run.pictures().write(run.image, offset, length, elementSize, run.line);
}
