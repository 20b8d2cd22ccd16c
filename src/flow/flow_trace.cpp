#include "flow/flow_trace.h"

#include <algorithm>
#include <vector>

#include "cpu/instruction.h"

namespace {

/// Shortest run of printable characters that is taken for text.
constexpr std::uint32_t minTextRun = 4;

/// Per image byte: part of a traced instruction, and decoded as the start of one.
constexpr std::uint8_t codeMark = 1;
constexpr std::uint8_t startMark = 2;

/// Characters a text line can hold as they are: the printable ASCII range without the quote
/// that would end the string.
bool isPrintable(std::uint8_t c) {
  return c >= 0x20 && c < 0x7F && c != '"';
}

/// An unconditional jump or a return: the bytes after it are reached, if at all, from elsewhere.
/// A CASE2 table entry counts as the opcode its first byte equals, as it always has: an entry
/// that starts with the byte of JP, JRP, JRM or RTN ends the path too.
bool endsPath(const Instruction &ins) {
  const OpcodeEntry *row = ins.row != nullptr ? ins.row : findOpcode(ins.opcode);
  return row != nullptr && (row->flow == FlowClass::jump || row->flow == FlowClass::ret);
}

class Tracer {
public:
  Tracer(const MemoryImage &image, DataAreaTable &areas)
      : image_(image), areas_(areas), imageSize_(image.end - image.start + 1),
        bytes_(image.data.data(), std::min<std::size_t>(image.capacity, image.data.size())),
        marks_(imageSize_, 0) {}

  /// Queues an address as the start of a path, unless it lies outside the image, inside a
  /// declared area, or was decoded already.
  void follow(std::uint32_t address) {
    if (address < image_.start || address > image_.end) return;
    if ((marks_[address - image_.start] & startMark) != 0) return;
    if (areas_.find(address) != nullptr) return;
    pending_.push_back(address);
  }

  /// Walks every queued path. Each address is decoded at most once, so the work stays in
  /// proportion to the image.
  void run() {
    while (!pending_.empty()) {
      const std::uint32_t address = pending_.back();
      pending_.pop_back();
      walk(address);
    }
  }

  /// Adds the areas for unreached bytes and counts the result.
  FlowSummary classify() {
    FlowSummary summary;
    std::uint32_t offset = 0;
    while (offset < imageSize_) {
      ++steps_;
      const std::uint32_t address = image_.start + offset;
      if (const DataArea *area = areas_.find(address)) {
        // The area holds the address, so its end lies above it; at least one byte is skipped.
        const std::uint64_t areaEnd = std::uint64_t{area->start} + area->length;
        offset = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(areaEnd - image_.start, std::uint64_t{imageSize_}));
        continue;
      }
      if ((marks_[offset] & codeMark) != 0) {
        ++summary.codeBytes;
        ++offset;
        continue;
      }
      const std::uint32_t runStart = offset;
      while (offset < imageSize_ && (marks_[offset] & codeMark) == 0 &&
             areas_.find(image_.start + offset) == nullptr) {
        ++steps_;
        ++offset;
      }
      splitRun(runStart, offset);
    }
    // Added only now: the walk above must see the declared areas alone.
    for (const DataArea &area : found_) {
      const Message status = areas_.add(area.kind, area.start, area.length, 0, true);
      if (status != Message::ok) {
        summary.status = status;
        break;
      }
      ++summary.areaCount;
    }
    summary.dataBytes = imageSize_ - summary.codeBytes;
    summary.steps = steps_;
    return summary;
  }

private:
  void walk(std::uint32_t address) {
    CaseTableState table;
    while (address >= image_.start && address <= image_.end) {
      const std::uint32_t offset = address - image_.start;
      if ((marks_[offset] & startMark) != 0) return;
      marks_[offset] |= startMark;
      ++steps_;
      if (const DataArea *area = areas_.find(address)) {
        // Data placed in the flow, such as the text after a call that prints it: the path goes
        // on after the area, as the listing does.
        const std::uint64_t next = std::uint64_t{area->start} + area->length;
        if (next > image_.end) return;
        address = static_cast<std::uint32_t>(next);
        table = CaseTableState{};
        continue;
      }
      const Instruction ins = decodeInstruction(
          bytes_.subspan(std::min<std::size_t>(offset, bytes_.size())), address, table);
      if (ins.kind == OperandKind::noRow) return;
      const std::uint32_t end = std::min(offset + ins.length, imageSize_);
      for (std::uint32_t i = offset; i < end; ++i)
        marks_[i] |= codeMark;
      if (ins.hasTarget) follow(ins.operands[ins.operandCount - 1]);
      if (endsPath(ins)) return;
      // The default entry closes a CASE2 table: the jump through the table leaves the path.
      if (ins.kind == OperandKind::caseEntry && table.caseRemaining == 0) return;
      if (offset + ins.length >= imageSize_) return;
      address += ins.length;
    }
  }

  /// Splits the unreached bytes [from, to) into Text areas for runs of printable characters and
  /// Bytes areas for the stretches between them.
  void splitRun(std::uint32_t from, std::uint32_t to) {
    std::uint32_t pendingBytes = from;
    std::uint32_t offset = from;
    while (offset < to) {
      if (!isPrintable(byteAt(offset))) {
        ++offset;
        continue;
      }
      const std::uint32_t textStart = offset;
      while (offset < to && isPrintable(byteAt(offset)))
        ++offset;
      if (offset - textStart < minTextRun) continue;
      if (pendingBytes < textStart) record(DataAreaKind::Bytes, pendingBytes, textStart);
      record(DataAreaKind::Text, textStart, offset);
      pendingBytes = offset;
    }
    if (pendingBytes < to) record(DataAreaKind::Bytes, pendingBytes, to);
  }

  std::uint8_t byteAt(std::uint32_t offset) const {
    return offset < bytes_.size() ? bytes_[offset] : 0;
  }

  void record(DataAreaKind kind, std::uint32_t from, std::uint32_t to) {
    found_.push_back(DataArea{kind, image_.start + from, to - from, 0, true});
  }

  const MemoryImage &image_;
  DataAreaTable &areas_;
  std::uint32_t imageSize_;
  std::span<const std::uint8_t> bytes_;
  std::vector<std::uint8_t> marks_;
  std::vector<std::uint32_t> pending_;
  std::vector<DataArea> found_;
  std::uint64_t steps_ = 0;
};

} // namespace

FlowSummary traceFlow(const MemoryImage &image, std::span<const std::uint32_t> extraEntries,
                      DataAreaTable &areas) {
  if (image.length == 0 || image.end < image.start) return FlowSummary{};
  Tracer tracer(image, areas);
  tracer.follow(image.execute != 0 ? image.execute : image.start);
  for (const std::uint32_t entry : extraEntries)
    tracer.follow(entry);
  tracer.run();
  return tracer.classify();
}
