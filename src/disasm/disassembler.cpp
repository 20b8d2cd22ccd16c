#include "disasm/disassembler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cpu/opcode_table.h"
#include "disasm/cross_reference.h"
#include "disasm/data_area_output.h"
#include "disasm/decoder.h"
#include "disasm/image_area.h"
#include "disasm/line_printer.h"
#include "disasm/line_writer.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/short_copy.h"

namespace {

/// Analysis passes stop here even when "/s" keeps moving the start of decoding, so that no
/// image can keep the tool busy for long.
constexpr int maxAnalysisPasses = 100;

/// The folder part of a name with its closing "/"; empty for a name in the working folder.
std::string folderOf(const std::string &name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/// How far into an instruction "/d" looks for a label that shows it to be data: two bytes for
/// the first bytes DD, ED and FD, one for every other.
std::uint32_t operandLabelOffset(std::uint8_t firstByte) {
  constexpr std::uint8_t twoByteProbes[] = {0xDD, 0xED, 0xFD};
  return std::find(std::begin(twoByteProbes), std::end(twoByteProbes), firstByte) !=
                 std::end(twoByteProbes)
             ? 2
             : 1;
}

/// The references of each label, for the comments of source output.
std::vector<std::vector<LabelReference>> referencesOfLabels(const LabelTable &labels,
                                                            const CrossReference &xref) {
  return referencesByLabel(labels.entries().size(), xref.references);
}

/// The map list body, two labels a line: " %-16s:   %04Xh        " then " %-16s:   %04Xh\n".
/// Formatted by hand into a block that is written when full: a dense image has tens of
/// thousands of labels.
void writeMapEntries(ByteStream &out, const LabelEntries &entries) {
  constexpr std::size_t nameField = 16;
  constexpr std::size_t blockSize = 1 << 14;
  // Beyond the name: a space, ":   ", up to eight digits, "h" and the eight-space separator or
  // the line end.
  constexpr std::size_t entrySlack = 32;
  // The lines end as the stream wants them, so that the block goes out as it is, unscanned.
  const bool crlf = out.translatesLineEnds();
  const auto endLine = [crlf](char *p) {
    if (crlf) *p++ = '\r';
    *p++ = '\n';
    return p;
  };
  std::string block(blockSize, '\0');
  std::size_t used = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LabelEntry &entry = entries[i];
    const std::size_t need = std::max(entry.name.size(), nameField) + entrySlack;
    if (block.size() - used < need) {
      out.writeRaw(block.data(), used);
      used = 0;
      if (block.size() < need) block.resize(need);
    }
    char *p = block.data() + used;
    *p++ = ' ';
    // The name over a field of spaces, both copies of a short fixed or counted size.
    std::memset(p, ' ', nameField);
    p = copyShort(p, entry.name.data(), entry.name.size()) +
        (nameField - std::min(entry.name.size(), nameField));
    p = std::copy_n(":   ", 4, p);
    p = putHex4(p, entry.value);
    *p++ = 'h';
    if (i % 2 == 0)
      p = std::fill_n(p, 8, ' ');
    else
      p = endLine(p);
    used = static_cast<std::size_t>(p - block.data());
  }
  if (entries.size() % 2 != 0) {
    if (block.size() - used < 2) {
      out.writeRaw(block.data(), used);
      used = 0;
    }
    used = static_cast<std::size_t>(endLine(block.data() + used) - block.data());
  }
  out.writeRaw(block.data(), used);
}

/// With "/xref", the cross-reference section that ends the listing; else empty.
std::string crossReferenceText(const LabelTable &labels, const CrossReference &xref,
                               bool crossReference, std::string_view sourceName) {
  if (!crossReference || labels.empty()) return {};
  const std::string title = std::string(bannerTitle) + bannerRevision + " - CROSS REFERENCE OF [" +
                            headerName(sourceName) + "]";
  return crossReferenceSection(labels.entries(), xref.references, title);
}

void writeListingTrailer(ByteStream &out, const LabelTable &labels, const MemoryImage &image,
                         const CrossReference &xref, std::string_view sourceName) {
  out.writeText("\nDISASSEMBLY COMPLETE\n");
  if (!labels.empty()) {
    out.writeFormatted("\n%s%s - ", bannerTitle, bannerRevision);
    out.writeFormatted("MAP LIST OF [%s]\n", headerName(sourceName).c_str());
    out.writeText(" LABEL           : ADDRESS(hex)    LABEL           : ADDRESS(hex)\n");
    out.writeText("------------------------------------------------------------------\n");
    writeMapEntries(out, labels.entries());
  }
  out.writeFormatted("\n START ADDRESS   = %04Xh\n", image.start);
  out.writeFormatted(" END ADDRESS     = %04Xh\n", image.end);
  out.writeFormatted(" EXECUTE ADDRESS = %04Xh\n", image.execute);
  out.writeText(crossReferenceText(labels, xref, xref.enabled, sourceName));
}

/// The EQU block: "%s\tEQU\t$%04X\t;%s\n" for a used label outside the image, and with "/lo"
/// "%s\tEQU\t%s+%d\t;%s\n" for one inside an instruction. Formatted by hand and written in
/// blocks, like the map list.
void writeEquBlock(ByteStream &out, const LabelTable &labels, const MemoryImage &image,
                   std::span<const std::uint8_t> starts, const CrossReference &xref,
                   bool referenceComments, bool labelOffsets, bool startEqu) {
  constexpr std::size_t blockSize = 1 << 14;
  std::string text;
  const auto uses = referenceComments ? referencesOfLabels(labels, xref)
                                      : std::vector<std::vector<LabelReference>>();
  for (std::size_t i = 0; i < labels.entries().size(); ++i) {
    const LabelEntry &entry = labels.entries()[i];
    if (!entry.used) continue;
    const std::size_t definitionStart = text.size();
    if (i < uses.size()) text += referenceComment(uses[i]);
    if (entry.value < image.start || entry.value > image.end) {
      text += entry.name;
      text += "\tEQU\t$";
      appendHex(text, entry.value, 4);
    } else {
      // A used label is the first at its value, so a line that starts there with a label
      // defines this one. Any other falls inside a line and is defined here.
      std::size_t offset = entry.value - image.start;
      if (offset < starts.size() && (starts[offset] & lineLabelMark) != 0) {
        text.resize(definitionStart);
        continue;
      }
      std::size_t lineStart = offset;
      bool lineLabelled = false;
      if (offset < starts.size()) {
        while (lineStart > 0 && (starts[lineStart] & lineStartMark) == 0)
          --lineStart;
        lineLabelled = (starts[lineStart] & lineLabelMark) != 0;
      }
      text += entry.name;
      text += "\tEQU\t";
      if (labelOffsets && lineLabelled) {
        // With "/lo", relative to the label of the line that holds it.
        text += labels
                    .entries()[labels.firstWithValue(image.start +
                                                     static_cast<std::uint32_t>(lineStart))]
                    .name;
        text += '+';
        appendDecimal(text, static_cast<unsigned>(offset - lineStart));
      } else {
        text += '$';
        appendHex(text, entry.value, 4);
      }
    }
    text += "\t;";
    text += entry.comment;
    text += '\n';
    if (text.size() >= blockSize) {
      out.writeText(text);
      text.clear();
    }
  }
  if (startEqu) {
    text += "START\tEQU\t$";
    appendHex(text, image.execute, 4);
    text += "\t;\n";
  }
  out.writeText(text);
}

/// What the START line names: the label the source defines at the execute address (the first
/// label there, which the EQU block defines when no line does), else START defined by an EQU
/// line of its own, or, where a used symbol-file label is named START, the address itself.
std::string startOperand(Symbolizer &symbolizer, const LabelTable &labels, std::uint32_t execute,
                         bool &startEqu) {
  startEqu = false;
  if (const LabelEntry *label = symbolizer.use(execute)) return std::string(label->name);
  const std::size_t named = labels.firstWithName("START");
  if (named != LabelTable::npos && labels.entries()[named].used)
    return formatText("$%04X", execute);
  startEqu = true;
  return "START";
}

/// Copies the body from the temporary file behind the header already written to run.output;
/// false after a short write. A read error ends the copy; the caller asks the body about it.
bool copyTemporaryBody(ByteStream &out, ByteStream &body, const LabelTable &labels,
                       const CrossReference &xref) {
  std::array<char, 258> block;
  // With "/xref" the comment of each label's references goes in before its label line.
  const auto &definitions = xref.definitions;
  const auto uses = definitions.empty() ? std::vector<std::vector<LabelReference>>()
                                        : referencesOfLabels(labels, xref);
  std::size_t nextDefinition = 0;
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t got = body.read(block.data(), block.size());
    if (got == 0) return true;
    std::size_t done = 0;
    for (; nextDefinition < definitions.size() && definitions[nextDefinition].offset < copied + got;
         ++nextDefinition) {
      const auto cut = static_cast<std::size_t>(definitions[nextDefinition].offset - copied);
      if (out.writeRaw(block.data() + done, cut - done) < cut - done) return false;
      done = cut;
      if (!out.writeText(referenceComment(uses[definitions[nextDefinition].label]))) return false;
    }
    if (out.writeRaw(block.data() + done, got - done) < got - done) return false;
    copied += got;
    if (got < block.size()) return true;
  }
}

/// Closes the ".s" file, which puts it in place, and removes the body's temporary file. A file
/// that lost anything, while it was copied or as it was closed, is reported with "List File
/// Write Error." and dropped: a file of that name keeps its old content.
OutputResult finishSourceFile(Platform &platform, std::unique_ptr<ByteStream> output, bool copied,
                              const std::string &bodyName, const std::string &outputName) {
  const bool closed = copied && output->close();
  const std::string reason = output->writeFailureReason();
  output.reset();
  platform.remove(bodyName);
  if (closed) return OutputResult::written;
  platform.console("List File Write Error.\n");
  platform.reportFailure(outputName, reason);
  return OutputResult::notWritten;
}

} // namespace

Disassembler::Disassembler(Platform &platform, const DisasmSettings &settings,
                           const MemoryImage &image, LabelTable &labels, const DataAreaTable &areas,
                           std::pmr::memory_resource &memory)
    : platform_(platform), settings_(settings), image_(image), labels_(labels), areas_(areas),
      memory_(memory), steps_(memory), xref_(&memory),
      policy_(labels, areas, image, settings.labelOffsets), lineStarts_(&memory) {}

void Disassembler::setPosition(std::uint32_t offset) {
  position_.offset = offset;
  position_.address = image_.start + offset;
}

void Disassembler::analysisPass() {
  decoder_.caseCount = 0;
  decoder_.caseRemaining = 0;
  policy_.startPass();
  steps_.start(position_.address, decoder_);
  for (;;) {
    ++decodeSteps_;
    const DecodedStep &step =
        steps_.decode(image_, areas_, settings_.detectData, position_.address, decoder_);
    if (step.kind == StepKind::zeros) return;
    if (step.kind == StepKind::instruction) {
      for (const OperandReference &ref : step.refs)
        policy_.reference(ref);
      if (settings_.labelOffsets) policy_.instruction(step.address, step.length);
    }
    position_.offset += step.length;
    position_.address += step.length;
    if (position_.address > image_.end) return;
  }
}

/// Runs analysis passes until the start of decoding is stable; returns the number of passes.
int Disassembler::runAnalysisPasses(bool startMoved) {
  // Where the next pass begins: the lowest code target with "/s", else the image start.
  const auto nextStartOffset = [&]() -> std::uint32_t {
    if (!startMoved) return 0;
    return std::clamp(policy_.codeStartCandidate(), image_.start, image_.end) - image_.start;
  };
  int passCount = 0;
  for (;;) {
    const std::uint32_t firstOffset = position_.offset;
    analysisPass();
    ++passCount;
    say(formatText(" PASS %d END \n", passCount));
    setPosition(nextStartOffset());
    if (position_.offset != firstOffset) {
      if (passCount < maxAnalysisPasses) continue;
      say(formatText("Warning: Start of code not fixed after %d passes.\n", passCount));
      if (policy_.enabled()) {
        setPosition(firstOffset);
        return passCount;
      }
      // One pass with labels from where the moving stopped, and the output starts there too.
      policy_.enable(true);
      const std::uint32_t labelOffset = position_.offset;
      analysisPass();
      ++passCount;
      say(formatText(" PASS %d END \n", passCount));
      setPosition(labelOffset);
      return passCount;
    }
    if (!policy_.enabled()) {
      policy_.enable(true);
      continue;
    }
    return passCount;
  }
}

/// The output pass: every step of the final layout goes to out.
void Disassembler::outputPass(ByteStream &out, const std::string &outputName, HtmlPage *page) {
  const bool listing = settings_.sourceMode == SourceMode::listing;
  // From the run's memory: its fresh pages read zero already, and are not cleared again.
  lineStarts_.assignZeroed(image_.length);
  LineWriter writer(out, settings_.sourceMode, settings_.useTabs, image_.start,
                    std::span<std::uint8_t>(lineStarts_.data(), lineStarts_.size()),
                    xref_.enabled && !listing && page == nullptr ? &xref_ : nullptr);
  writer.printOn(page);
  std::optional<PictureFiles> pictures;
  if (settings_.imageFiles) pictures.emplace(platform_, settings_.sourceName, outputName);
  DataWriter data(image_, areas_, symbolizer_, writer, pictures ? &*pictures : nullptr, listing);
  data.showPicturesOn(page);
  data.drawTextArt(settings_.textArt);

  if (position_.offset != 0) data.writeRange(0, std::int64_t{position_.offset} - 1);
  decoder_.caseCount = 0;
  decoder_.caseRemaining = 0;
  // The last analysis pass decoded the same bytes; its steps are taken where they apply.
  steps_.replayFrom(position_.address, decoder_);
  LineRecord line;
  for (;;) {
    const std::size_t usesBefore = symbolizer_.useCount();
    ++decodeSteps_;
    const DecodedStep &step =
        steps_.next(image_, areas_, settings_.detectData, position_.address, decoder_);
    const std::int64_t offset = position_.offset;
    if (step.kind == StepKind::zeros) {
      // Decoding stops at three zero bytes; every byte from there on is still written.
      data.writeRange(offset, std::int64_t{image_.length} - 1);
      break;
    }
    if (step.kind == StepKind::data) {
      data.writeRange(offset, offset + step.length - 1);
    } else {
      line.clear();
      line.address = step.address;
      fillInstructionLine(step, symbolizer_, settings_.explain, settings_.detectData, line);
      line.length = step.length;
      if (settings_.labelOffsets) markInnerLabel(labels_, step.address, step.length);
      const bool operands = static_cast<OperandKind>(line.kindMark) != OperandKind::implied;
      // With "/d", a label on the operand byte is named by the data line that starts there:
      // used, and the instruction is written as data, its operands and their uses not shown.
      if (settings_.detectData && operands &&
          symbolizer_.use(step.address + operandLabelOffset(line.code[0])) != nullptr) {
        symbolizer_.dropUsesAfter(usesBefore);
        data.writeRange(offset, offset + step.length - 1);
      } else {
        writer.write(line);
      }
    }
    position_.offset += step.length;
    position_.address += step.length;
    if (position_.address > image_.end) break;
  }
}

/// Builds the ".s" file: header, EQU block, ORG and START lines, then the body, read back
/// through the stream that wrote it (never reopened by name, which another user could have
/// swapped for a link meanwhile). When the ".s" file cannot be made, the body's temporary file
/// stays and the console names it.
/// The source file's head: header, EQU block, ORG and START lines.
void Disassembler::writeSourceHead(ByteStream &out) {
  out.writeFormatted("\n;%s%s - ", bannerTitle, bannerRevision);
  out.writeFormatted("DISASSEMBLY LIST OF [%s]\n\n", headerName(settings_.sourceName).c_str());
  bool startEqu = false;
  const std::string start =
      image_.execute != 0 ? startOperand(symbolizer_, labels_, image_.execute, startEqu) : "";
  if (!labels_.empty() || startEqu)
    writeEquBlock(out, labels_, image_, lineStartMarks(), xref_, settings_.crossReference,
                  settings_.labelOffsets, startEqu);
  out.writeFormatted("\nORG\t$%04X\n;\n", image_.start);
  if (image_.execute != 0) out.writeFormatted("START\t%s\n;\n", start.c_str());
}

/// "/html": the page of the listing or the source, from the lines of the output pass.
OutputResult Disassembler::writeHtmlPage(const std::string &outputName, int passCount) {
  std::unique_ptr<ByteStream> output = platform_.open(outputName, OpenMode::writeText);
  if (!output) {
    say("File Create Error.\n");
    platform_.reportFailure(outputName, platform_.failureReason());
    return OutputResult::notWritten;
  }
  // The page links every use, so the uses are collected whether or not "/xref" shows them.
  xref_.enabled = true;
  HtmlPage page(image_, labels_, areas_, xref_, settings_.sourceName, settings_.sourceMode,
                memory_);
  outputPass(*output, outputName, &page);
  std::string before;
  if (settings_.sourceMode == SourceMode::listing) {
    before = escapedText(formatText("%s%s - DISASSEMBLY LIST OF [%s]\n", bannerTitle,
                                    bannerRevision, headerName(settings_.sourceName).c_str()));
  } else {
    // The head is laid out as the source file has it, then marked up.
    TextCapture head;
    writeSourceHead(head);
    before = pageSourceHead(page, head.text);
  }
  writePage(page, *output, lineStartMarks(), before,
            crossReferenceText(labels_, xref_, settings_.crossReference, settings_.sourceName));
  if (finishOutput(platform_, output, outputName) != OutputResult::written)
    return OutputResult::notWritten;
  say(formatText(" PASS %d END\n", passCount + 1));
  say("DISASSEMBLY COMPLETE\n");
  return OutputResult::written;
}

OutputResult Disassembler::writeSourceFile(std::unique_ptr<ByteStream> body,
                                           const std::string &bodyName,
                                           const std::string &outputName) {
  std::unique_ptr<ByteStream> output = platform_.open(outputName, OpenMode::writeText);
  if (!output) {
    say("File Create Error.\n");
    platform_.reportFailure(outputName, platform_.failureReason());
    say(formatText("Disassembly kept in [%s].\n", bodyName.c_str()));
    return OutputResult::notWritten;
  }
  ByteStream &out = *output;
  writeSourceHead(out);

  const bool copied = copyTemporaryBody(out, *body, labels_, xref_);
  if (body->readFailed()) {
    // A body cut short is no source file: it is dropped, like the body.
    say("File Read Error.\n");
    platform_.reportFailure(bodyName, body->readFailure());
    body.reset();
    output.reset();
    platform_.remove(bodyName);
    return OutputResult::notWritten;
  }
  body.reset();
  return finishSourceFile(platform_, std::move(output), copied, bodyName, outputName);
}

OutputResult Disassembler::run(const std::string &outputName) {
  if (image_.execute != 0) addNamedLabel(labels_, "START", image_.execute);
  const bool startMoved =
      settings_.startAtExecute && image_.execute != 0 && image_.start != image_.execute;
  setPosition(startMoved ? image_.execute - image_.start : 0);
  policy_.setCodeStartCandidate(image_.execute != 0 ? image_.execute : image_.end);
  policy_.enable(!startMoved);

  const int passCount = runAnalysisPasses(startMoved);
  if (settings_.htmlPage) return writeHtmlPage(outputName, passCount);

  // A listing is written straight to its file; a source body goes to a temporary file of this
  // run's own beside the output, created where no other run or planted name can interfere.
  const bool listing = settings_.sourceMode == SourceMode::listing;
  std::string bodyName = outputName;
  const std::string bodyPrefix = folderOf(outputName) + temporarySourcePrefix;
  std::unique_ptr<ByteStream> output =
      listing ? platform_.open(bodyName, OpenMode::writeText)
              : platform_.createUnique(bodyPrefix, temporarySourceSuffix, bodyName);
  if (!output) {
    say("File Create Error.\n");
    platform_.reportFailure(listing ? bodyName : bodyPrefix + "*" + temporarySourceSuffix,
                            platform_.failureReason());
    return OutputResult::notWritten;
  }
  xref_.enabled = settings_.crossReference;
  if (listing) {
    output->writeFormatted("%s%s - ", bannerTitle, bannerRevision);
    output->writeFormatted("DISASSEMBLY LIST OF [%s]\n", headerName(settings_.sourceName).c_str());
  }
  outputPass(*output, outputName, nullptr);

  // The console reports completion only once the file is known to be complete.
  if (listing) {
    writeListingTrailer(*output, labels_, image_, xref_, settings_.sourceName);
    if (finishOutput(platform_, output, bodyName) != OutputResult::written)
      return OutputResult::notWritten;
  } else if (!output->rewindForReading()) {
    say("File Write Error.\n");
    const std::string reason = output->writeFailureReason();
    platform_.reportFailure(bodyName, reason.empty() ? "cannot be read back" : reason);
    output.reset();
    platform_.remove(bodyName);
    return OutputResult::notWritten;
  }
  say(formatText(" PASS %d END\n", passCount + 1));
  say("DISASSEMBLY COMPLETE\n");
  return listing ? OutputResult::written : writeSourceFile(std::move(output), bodyName, outputName);
}
