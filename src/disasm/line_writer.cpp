#include "disasm/line_writer.h"

#include "disasm/disasm_context.h"
#include "disasm/html_page.h"
#include "disasm/line_printer.h"

namespace {

void printToOutput(DisasmContext &run) {
  const LineRecord &line = run.line;
  ByteStream &stream = *run.output;
  const std::size_t bound = printedSizeBound(line);
  // The text goes straight into the stream's write block where it has one; otherwise the run
  // keeps one buffer for all lines, so a line costs no allocation.
  char *const start = stream.reserveWrite(bound);
  if (start == nullptr && run.lineText.size() < bound) run.lineText.resize(bound);
  char *const text = start != nullptr ? start : run.lineText.data();
  const LineLayout layout{run.settings.sourceMode, run.settings.useTabs,
                          stream.translatesLineEnds()};
  CrossReference &xref = run.xref;
  const bool noteDefinitions = xref.enabled && run.settings.sourceMode != SourceMode::listing;
  // Source output: the comment with the label's references goes before the label line once the
  // body is copied behind the header, when all references are known.
  if (noteDefinitions && !line.label.empty() && line.labelIndex != LineRecord::noLabel)
    xref.definitions.push_back({xref.bodyBytes, line.labelIndex});
  const auto size = static_cast<std::size_t>(printLine(line, layout, text) - text);
  if (noteDefinitions) xref.bodyBytes += size;
  if (start != nullptr)
    stream.commitWrite(size);
  else
    stream.writeRaw(text, size);
}

} // namespace

void writeLine(DisasmContext &run) {
  if (!run.output) return;
  LineRecord &line = run.line;
  if (const std::uint32_t offset = line.address - run.image.start;
      offset < run.pass.lineStarts.size())
    run.pass.lineStarts[offset] |= line.label.empty() ? lineStartMark : lineLabelledStart;
  // "/art": a Bits area's picture goes with its first line, once.
  line.art = run.pendingArt;
  if (run.page)
    pageLine(run, LineLayout{run.settings.sourceMode, run.settings.useTabs, false});
  else
    printToOutput(run);
  line.art = {};
  run.pendingArt.clear();
}
