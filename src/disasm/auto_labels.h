#pragma once

#include <cstdint>
#include <vector>

#include "disasm/reference.h"
#include "image/memory_image.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

/// How an address is referred to, and so which automatic name it gets.
enum class ReferenceKind : std::uint8_t { Jump = 0, Call = 1, Data = 2 };

/// The first label at an address; nullptr when there is none. Only looks.
const LabelEntry *labelAt(const LabelTable &labels, std::uint32_t address);

/// Output pass with "/lo": the first label inside an instruction whose own address has a label
/// is marked as lying that many bytes into it, so that the source defines it relative to the
/// instruction's label.
void markInnerLabel(LabelTable &labels, std::uint32_t address, std::uint32_t length);

/// What the analysis passes do with the references they decode: which automatic labels (LBL,
/// MDL, DAT) the image gets, and where "/s" moves the start of decoding to. It marks the labels
/// the output pass will name for a reference before it decides on a name (an area's start
/// label, a register's symbol-file label), so that the same labels reach the source's EQU block
/// whichever pass looked them up first.
class AutoLabelPolicy {
public:
  AutoLabelPolicy(LabelTable &labels, const DataAreaTable &areas, const MemoryImage &image,
                  bool labelOffsets)
      : labels_(labels), areas_(areas), image_(image), labelOffsets_(labelOffsets) {}

  /// Whether labels are made; the first passes of "/s" only move the start.
  bool enabled() const { return enabled_; }
  void enable(bool on) { enabled_ = on; }
  /// The lowest code target seen so far, where "/s" starts the next pass.
  std::uint32_t codeStartCandidate() const { return codeStartCandidate_; }
  void setCodeStartCandidate(std::uint32_t address) { codeStartCandidate_ = address; }
  /// A new analysis pass: which instruction covers which byte is learned again.
  void startPass() { coveringInstruction_.clear(); }

  /// Asks for an automatic label of kind's sort at the address, and feeds the code-start
  /// tracking. ok when made, labelAlreadyDefined when a label is there already,
  /// couldNotDefineLabel when none can be made there.
  Message request(ReferenceKind kind, std::uint32_t address);
  /// A reference of a decoded instruction: none for a register number, nor for data inside an
  /// area whose start has a label of the user's own.
  void reference(const OperandReference &ref);
  /// With "/lo": an instruction with a label inside it gets a label of its own, which the inner
  /// one is defined relative to; which instruction covers each inner byte is noted.
  void instruction(std::uint32_t address, std::uint32_t length);

private:
  /// request, with the area that holds the address (nullptr for none).
  Message request(ReferenceKind kind, std::uint32_t address, const DataArea *area);
  void labelInstructionCovering(std::uint32_t address);
  /// The marks the output pass will make for a reference: a register number's symbol-file
  /// label, and the first label of the area a reference points into (which is returned).
  void markRegisterLabel(std::uint8_t reg);
  const LabelEntry *markAreaLabel(const DataArea *area);

  LabelTable &labels_;
  const DataAreaTable &areas_;
  const MemoryImage &image_;
  bool labelOffsets_ = false;
  bool enabled_ = false;
  std::uint32_t codeStartCandidate_ = 0;
  /// With "/lo": for each image offset inside an instruction decoded in this pass, 1 + the
  /// offset of that instruction's first byte; 0 elsewhere.
  std::vector<std::uint32_t> coveringInstruction_;
};
