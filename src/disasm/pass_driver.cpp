#include "disasm/pass_driver.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/opcode_table.h"
#include "disasm/cross_reference.h"
#include "disasm/data_area_output.h"
#include "disasm/decoder.h"
#include "disasm/disasm_context.h"
#include "disasm/html_page.h"
#include "disasm/line_writer.h"
#include "platform/format.h"
#include "platform/output_file.h"

namespace {

/// Analysis passes stop here even when "/s" keeps moving the start of decoding, so that no
/// image can keep the tool busy for long.
constexpr int maxAnalysisPasses = 100;

/// Exit status of a disassembly whose output was written completely.
constexpr int exitDisassembled = 0;

/// The folder part of a name with its closing "/"; empty for a name in the working folder.
std::string folderOf(const std::string &name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

void setPosition(DisasmContext &run, std::uint32_t offset) {
  run.pass.currentOffset = offset;
  run.pass.currentAddress = run.image.start + offset;
}

void startPass(DisasmContext &run, bool outputPass) {
  run.decoder.caseCount = 0;
  run.decoder.caseRemaining = 0;
  run.pass.outputPass = outputPass;
  run.pass.coveringInstruction.clear();
}

void analysisPass(DisasmContext &run) {
  startPass(run, false);
  while (decodeStep(run) != passEnded) {
  }
}

/// Where the next pass begins: the lowest code target with "/s", else the image start.
std::uint32_t nextStartOffset(const DisasmContext &run, bool startMoved) {
  if (!startMoved) return 0;
  const std::uint32_t candidate =
      std::clamp(run.pass.codeStartCandidate, run.image.start, run.image.end);
  return candidate - run.image.start;
}

/// Runs analysis passes until the start of decoding is stable; returns the number of passes.
int runAnalysisPasses(DisasmContext &run, bool startMoved) {
  int passCount = 0;
  for (;;) {
    const std::uint32_t firstOffset = run.pass.currentOffset;
    analysisPass(run);
    ++passCount;
    run.say(" PASS %d END \n", passCount);
    setPosition(run, nextStartOffset(run, startMoved));
    if (run.pass.currentOffset != firstOffset) {
      if (passCount < maxAnalysisPasses) continue;
      run.say("Warning: Start of code not fixed after %d passes.\n", passCount);
      if (run.pass.autoLabelsEnabled) {
        setPosition(run, firstOffset);
        return passCount;
      }
      // One pass with labels from where the moving stopped, and the output starts there too.
      run.pass.autoLabelsEnabled = true;
      const std::uint32_t labelOffset = run.pass.currentOffset;
      analysisPass(run);
      ++passCount;
      run.say(" PASS %d END \n", passCount);
      setPosition(run, labelOffset);
      return passCount;
    }
    if (!run.pass.autoLabelsEnabled) {
      run.pass.autoLabelsEnabled = true;
      continue;
    }
    return passCount;
  }
}

void writeStepAsData(DisasmContext &run) {
  const std::int64_t end = run.pass.currentOffset;
  writeDataRange(run, end - run.line.length, end - 1);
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

/// The output pass: every step of the final layout goes to run.output.
void outputPass(DisasmContext &run) {
  run.pass.lineStarts.assign(run.image.length, 0);
  if (run.pass.currentOffset != 0) writeDataRange(run, 0, std::int64_t{run.pass.currentOffset} - 1);
  startPass(run, true);
  int result = stepContinues;
  while (result != passEnded) {
    const std::size_t usesBefore = run.symbolizer.useCount();
    result = decodeStep(run);
    if (run.pass.stoppedAtZeros) {
      // Decoding stops at three zero bytes; every byte from there on is still written.
      writeDataRange(run, run.pass.currentOffset, std::int64_t{run.image.length} - 1);
    } else if (run.pass.dataStep) {
      writeStepAsData(run);
    } else if (run.settings.detectData &&
               static_cast<OperandKind>(run.line.kindMark) != OperandKind::implied) {
      const std::uint32_t next = operandLabelOffset(run.line.code[0]);
      // A label on the operand byte is named by the data line that starts there: used.
      if (run.symbolizer.use(run.line.address + next) != nullptr) {
        // The instruction is written as data: its operands, and their uses, are not shown.
        run.symbolizer.dropUsesAfter(usesBefore);
        writeStepAsData(run);
      } else {
        writeLine(run);
      }
    } else {
      writeLine(run);
    }
  }
}

/// The references of each label, for the comments of source output.
std::vector<std::vector<LabelReference>> referencesOfLabels(const DisasmContext &run) {
  return referencesByLabel(run.labels.entries().size(), run.xref.references);
}

/// The map list body, two labels a line: " %-16s:   %04Xh        " then " %-16s:   %04Xh\n".
/// Formatted by hand into a block that is written when full: a dense image has tens of
/// thousands of labels.
void writeMapEntries(ByteStream &out, const LabelEntries &entries) {
  constexpr std::size_t nameField = 16;
  constexpr std::size_t blockSize = 1 << 14;
  // Beyond the name: a space, ":   ", up to eight digits, "h" and the eight-space separator.
  constexpr std::size_t entrySlack = 32;
  std::string block(blockSize, '\0');
  std::size_t used = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LabelEntry &entry = entries[i];
    const std::size_t need = std::max(entry.name.size(), nameField) + entrySlack;
    if (block.size() - used < need) {
      out.writeText(std::string_view(block).substr(0, used));
      used = 0;
      if (block.size() < need) block.resize(need);
    }
    char *p = block.data() + used;
    *p++ = ' ';
    p = std::copy(entry.name.begin(), entry.name.end(), p);
    if (entry.name.size() < nameField) p = std::fill_n(p, nameField - entry.name.size(), ' ');
    p = std::copy_n(":   ", 4, p);
    p = putHex(p, entry.value, 4);
    *p++ = 'h';
    if (i % 2 == 0)
      p = std::fill_n(p, 8, ' ');
    else
      *p++ = '\n';
    used = static_cast<std::size_t>(p - block.data());
  }
  if (entries.size() % 2 != 0) {
    if (used == block.size()) {
      out.writeText(std::string_view(block).substr(0, used));
      used = 0;
    }
    block[used++] = '\n';
  }
  out.writeText(std::string_view(block).substr(0, used));
}

/// With "/xref", the cross-reference section that ends the listing; else empty.
std::string crossReferenceText(const DisasmContext &run) {
  if (!run.settings.crossReference || run.labels.empty()) return {};
  const std::string title = std::string(bannerTitle) + bannerRevision + " - CROSS REFERENCE OF [" +
                            headerName(run.settings.sourceName) + "]";
  return crossReferenceSection(run.labels.entries(), run.xref.references, title);
}

void writeListingTrailer(DisasmContext &run) {
  ByteStream &out = *run.output;
  out.writeText("\nDISASSEMBLY COMPLETE\n");
  const LabelTable &labels = run.labels;
  if (!labels.empty()) {
    out.writeFormatted("\n%s%s - ", bannerTitle, bannerRevision);
    out.writeFormatted("MAP LIST OF [%s]\n", headerName(run.settings.sourceName).c_str());
    out.writeText(" LABEL           : ADDRESS(hex)    LABEL           : ADDRESS(hex)\n");
    out.writeText("------------------------------------------------------------------\n");
    writeMapEntries(out, labels.entries());
  }
  out.writeFormatted("\n START ADDRESS   = %04Xh\n", run.image.start);
  out.writeFormatted(" END ADDRESS     = %04Xh\n", run.image.end);
  out.writeFormatted(" EXECUTE ADDRESS = %04Xh\n", run.image.execute);
  out.writeText(crossReferenceText(run));
}

/// The EQU block: "%s\tEQU\t$%04X\t;%s\n" for a used label outside the image, and with "/lo"
/// "%s\tEQU\t%s+%d\t;%s\n" for one inside an instruction. Formatted by hand and written in
/// blocks, like the map list.
void writeEquBlock(DisasmContext &run, bool startEqu) {
  ByteStream &out = *run.output;
  const MemoryImage &image = run.image;
  const std::vector<std::uint8_t> &starts = run.pass.lineStarts;
  constexpr std::size_t blockSize = 1 << 14;
  std::string text;
  const auto uses = run.settings.crossReference ? referencesOfLabels(run)
                                                : std::vector<std::vector<LabelReference>>();
  for (std::size_t i = 0; i < run.labels.entries().size(); ++i) {
    const LabelEntry &entry = run.labels.entries()[i];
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
      if (run.settings.labelOffsets && lineLabelled) {
        // With "/lo", relative to the label of the line that holds it.
        text += run.labels
                    .entries()[run.labels.firstWithValue(image.start +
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
std::string startOperand(DisasmContext &run, bool &startEqu) {
  startEqu = false;
  if (const LabelEntry *label = run.symbolizer.use(run.image.execute))
    return std::string(label->name);
  const std::size_t named = run.labels.firstWithName("START");
  if (named != LabelTable::npos && run.labels.entries()[named].used)
    return formatText("$%04X", run.image.execute);
  startEqu = true;
  return "START";
}

/// Copies the body from the temporary file behind the header already written to run.output;
/// false after a short write. A read error ends the copy; the caller asks the body about it.
bool copyTemporaryBody(DisasmContext &run, ByteStream &body) {
  std::array<char, 258> block;
  // With "/xref" the comment of each label's references goes in before its label line.
  const auto &definitions = run.xref.definitions;
  const auto uses =
      definitions.empty() ? std::vector<std::vector<LabelReference>>() : referencesOfLabels(run);
  std::size_t nextDefinition = 0;
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t got = body.read(block.data(), block.size());
    if (got == 0) return true;
    std::size_t done = 0;
    for (; nextDefinition < definitions.size() && definitions[nextDefinition].offset < copied + got;
         ++nextDefinition) {
      const auto cut = static_cast<std::size_t>(definitions[nextDefinition].offset - copied);
      if (run.output->writeRaw(block.data() + done, cut - done) < cut - done) return false;
      done = cut;
      if (!run.output->writeText(referenceComment(uses[definitions[nextDefinition].label])))
        return false;
    }
    if (run.output->writeRaw(block.data() + done, got - done) < got - done) return false;
    copied += got;
    if (got < block.size()) return true;
  }
}

/// Closes the ".s" file, which puts it in place, and removes the body's temporary file. A file
/// that lost anything, while it was copied or as it was closed, is reported with "List File
/// Write Error." and dropped: a file of that name keeps its old content.
int finishSourceFile(DisasmContext &run, bool copied, const std::string &bodyName) {
  const bool closed = copied && run.output->close();
  const std::string reason = run.output->writeFailureReason();
  run.output.reset();
  run.platform.remove(bodyName);
  if (closed) return exitDisassembled;
  run.say("List File Write Error.\n");
  run.platform.reportFailure(run.outputName, reason);
  return exitWriteFailed;
}

/// The source file's head: header, EQU block, ORG and START lines.
void writeSourceHead(DisasmContext &run) {
  ByteStream &out = *run.output;
  out.writeFormatted("\n;%s%s - ", bannerTitle, bannerRevision);
  out.writeFormatted("DISASSEMBLY LIST OF [%s]\n\n", headerName(run.settings.sourceName).c_str());
  bool startEqu = false;
  const std::string start = run.image.execute != 0 ? startOperand(run, startEqu) : "";
  if (!run.labels.empty() || startEqu) writeEquBlock(run, startEqu);
  out.writeFormatted("\nORG\t$%04X\n;\n", run.image.start);
  if (run.image.execute != 0) out.writeFormatted("START\t%s\n;\n", start.c_str());
}

/// "/html": the page of the listing or the source, from the lines of the output pass.
int writeHtmlPage(DisasmContext &run, int passCount) {
  run.output = run.platform.open(run.outputName, OpenMode::writeText);
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(run.outputName, run.platform.failureReason());
    return exitWriteFailed;
  }
  // The page links every use, so the uses are collected whether or not "/xref" shows them.
  run.xref.enabled = true;
  startPage(run);
  outputPass(run);
  std::string before;
  if (run.settings.sourceMode == SourceMode::listing) {
    before = escapedText(formatText("%s%s - DISASSEMBLY LIST OF [%s]\n", bannerTitle,
                                    bannerRevision, headerName(run.settings.sourceName).c_str()));
  } else {
    // The head is laid out as the source file has it, then marked up.
    std::unique_ptr<ByteStream> page = std::move(run.output);
    auto capture = std::make_unique<TextCapture>();
    TextCapture &head = *capture;
    run.output = std::move(capture);
    writeSourceHead(run);
    before = pageSourceHead(run, head.text);
    run.output = std::move(page);
  }
  writePage(run, before, crossReferenceText(run));
  run.page.reset();
  if (!finishOutput(run.platform, run.output, run.outputName)) return exitWriteFailed;
  run.say(" PASS %d END\n", passCount + 1);
  run.say("DISASSEMBLY COMPLETE\n");
  return exitDisassembled;
}

/// Builds the ".s" file: header, EQU block, ORG and START lines, then the body, read back
/// through the stream that wrote it (never reopened by name, which another user could have
/// swapped for a link meanwhile). When the ".s" file cannot be made, the body's temporary file
/// stays and the console names it.
int writeSourceFile(DisasmContext &run, std::unique_ptr<ByteStream> body,
                    const std::string &bodyName) {
  run.output = run.platform.open(run.outputName, OpenMode::writeText);
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(run.outputName, run.platform.failureReason());
    run.say("Disassembly kept in [%s].\n", bodyName.c_str());
    return exitWriteFailed;
  }
  writeSourceHead(run);

  const bool copied = copyTemporaryBody(run, *body);
  if (body->readFailed()) {
    // A body cut short is no source file: it is dropped, like the body.
    run.say("File Read Error.\n");
    run.platform.reportFailure(bodyName, body->readFailure());
    body.reset();
    run.output.reset();
    run.platform.remove(bodyName);
    return exitWriteFailed;
  }
  body.reset();
  return finishSourceFile(run, copied, bodyName);
}

} // namespace

int disassemble(DisasmContext &run) {
  MemoryImage &image = run.image;
  if (image.execute != 0) addNamedLabel(run.labels, "START", image.execute);
  const bool startMoved =
      run.settings.startAtExecute && image.execute != 0 && image.start != image.execute;
  setPosition(run, startMoved ? image.execute - image.start : 0);
  run.pass.codeStartCandidate = image.execute != 0 ? image.execute : image.end;
  run.pass.autoLabelsEnabled = !startMoved;

  const int passCount = runAnalysisPasses(run, startMoved);
  if (run.settings.htmlPage) return writeHtmlPage(run, passCount);

  // A listing is written straight to its file; a source body goes to a temporary file of this
  // run's own beside the output, created where no other run or planted name can interfere.
  const bool listing = run.settings.sourceMode == SourceMode::listing;
  std::string bodyName = run.outputName;
  const std::string bodyPrefix = folderOf(run.outputName) + temporarySourcePrefix;
  run.output = listing ? run.platform.open(bodyName, OpenMode::writeText)
                       : run.platform.createUnique(bodyPrefix, temporarySourceSuffix, bodyName);
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(listing ? bodyName : bodyPrefix + "*" + temporarySourceSuffix,
                               run.platform.failureReason());
    return exitWriteFailed;
  }
  run.xref.enabled = run.settings.crossReference;
  if (listing) {
    run.output->writeFormatted("%s%s - ", bannerTitle, bannerRevision);
    run.output->writeFormatted("DISASSEMBLY LIST OF [%s]\n",
                               headerName(run.settings.sourceName).c_str());
  }
  outputPass(run);

  // The console reports completion only once the file is known to be complete.
  std::unique_ptr<ByteStream> body;
  if (listing) {
    writeListingTrailer(run);
    if (!finishOutput(run.platform, run.output, bodyName)) return exitWriteFailed;
  } else {
    body = std::move(run.output);
    if (!body->rewindForReading()) {
      run.say("File Write Error.\n");
      const std::string reason = body->writeFailureReason();
      run.platform.reportFailure(bodyName, reason.empty() ? "cannot be read back" : reason);
      body.reset();
      run.platform.remove(bodyName);
      return exitWriteFailed;
    }
  }
  run.say(" PASS %d END\n", passCount + 1);
  run.say("DISASSEMBLY COMPLETE\n");
  return listing ? exitDisassembled : writeSourceFile(run, std::move(body), bodyName);
}
