#include "app/input_dispatch.h"

#include "app/run_state.h"
#include "flow/flow_trace.h"
#include "platform/output_file.h"
#include "symbols/symbol_reader.h"

namespace {

std::string_view outputExtension(const RunSettings &settings) {
  if (settings.sourceMode != SourceMode::listing) return ".s";
  // DB source is named like the listing the disassembly would write.
  const ImageFormat *format = settings.conversion;
  return format == nullptr || format->source ? ".lst" : format->outputExtension;
}

SourceLayout sourceLayout(const DisasmSettings &settings) {
  SourceLayout layout;
  layout.tabs = settings.useTabs;
  if (settings.sourceMode == SourceMode::plain) layout.form = SourceLayout::Form::plain;
  if (settings.sourceMode == SourceMode::addressed) layout.form = SourceLayout::Form::addressed;
  return layout;
}

/// "/f": traces the code before the passes, so that the bytes no path reaches are written as
/// data areas. The third to sixth "/adr" values are further entry points.
void traceCode(RunState &run) {
  const RunSettings &settings = run.settings;
  constexpr std::uint32_t firstExtraEntry = 2;
  const std::span<const std::uint32_t> extra =
      settings.addressCount > firstExtraEntry
          ? std::span<const std::uint32_t>(settings.addresses)
                .subspan(firstExtraEntry, settings.addressCount - firstExtraEntry)
          : std::span<const std::uint32_t>();
  const FlowSummary summary = traceFlow(run.image, extra, run.areas);
  run.flowSteps += summary.steps;
  run.say("Flow : code bytes %u, data bytes %u, areas found %u\n", summary.codeBytes,
          summary.dataBytes, summary.areaCount);
}

} // namespace

LoadAddresses loadAddresses(const RunSettings &settings) {
  return LoadAddresses{settings.addresses, settings.addressCount};
}

ReadOptions readOptions(const RunSettings &settings) {
  return ReadOptions{loadAddresses(settings), settings.tapeName};
}

WriteOptions writeOptions(const RunSettings &settings, std::string_view outputName) {
  WriteOptions options;
  options.tape = settings.tape;
  options.outputName = outputName;
  options.drawFrom = settings.bitmapAddress;
  options.layout = sourceLayout(settings);
  return options;
}

std::string outputNameWithExtension(std::string_view sourceName, std::string_view extension) {
  const std::size_t dot = extensionStart(sourceName);
  std::string name(dot == std::string_view::npos ? sourceName : sourceName.substr(0, dot));
  name += extension;
  return name;
}

std::string outputNameFor(const RunSettings &settings) {
  return outputNameWithExtension(settings.sourceName, outputExtension(settings));
}

std::string symbolFileNameFor(const RunSettings &settings) {
  return outputNameWithExtension(settings.sourceName, ".sym");
}

void resetRunState(RunState &run) {
  run.image.reset();
  run.pass = PassState{};
  run.pass.codeStartCandidate = 0xFFFF;
  run.labels.clear();
  run.limitWarningShown = false;
  run.areas.clear();
  run.symbolReader.reset();
  run.imageFileNames.clear();
  run.symbolFileFailed = false;
  run.xref.clear();
}

DispatchOutcome dispatchInput(RunState &run) {
  const RunSettings &settings = run.settings;
  resetRunState(run);

  if (settings.conversion == nullptr) {
    const int symbolStatus = readSymbolFile(run.platform, run.labels, run.areas, run.symbolReader);
    if (symbolStatus == symbolFileReadFailed) return DispatchOutcome::failed;
    // A symbol file that cannot be opened was reported with a warning; the listing lacks its
    // labels, so the run ends like one whose symbol file stopped early.
    if (symbolStatus == symbolFileUnreadable) {
      run.symbolFileFailed = true;
    } else if (symbolStatus != 1) {
      run.say("Symbol read error.\n");
      run.symbolFileFailed = true;
    }
  }

  const ImageFormat &format = formatForSource(settings.sourceName);
  run.outputName = outputNameFor(settings);
  // Neither output may replace the image it is made from.
  const bool symbolFileOverSource = settings.conversion == nullptr && settings.writeSymbols &&
                                    symbolFileNameFor(settings) == settings.sourceName;
  if (run.outputName == settings.sourceName || symbolFileOverSource) {
    run.say("Invalid Source File Name.\n");
    return DispatchOutcome::failed;
  }

  run.say("Input : %s \n", settings.sourceName.c_str());
  run.input = run.platform.open(settings.sourceName, OpenMode::readBinary);
  if (!run.input) {
    run.say("Invalid File Name.\n");
    if (!run.platform.failureWasMissing())
      run.platform.reportFailure(settings.sourceName, run.platform.failureReason());
    return DispatchOutcome::failed;
  }
  const int readStatus = readImageStream(format, *run.input, run.platform.messages(),
                                         readOptions(settings), run.image);
  const bool readFailed = run.input->readFailed();
  const std::string readFailure = run.input->readFailure();
  run.input.reset();
  if (readFailed) {
    // The file ended early: whatever was read is not the image, whatever the reader made of it.
    run.say("File Read Error.\n");
    run.platform.reportFailure(settings.sourceName, readFailure);
    return DispatchOutcome::failed;
  }
  if (readStatus != 0) return DispatchOutcome::failed;

  MemoryImage &image = run.image;
  if (image.length == 0) {
    run.say("File no data.\n");
    return DispatchOutcome::failed;
  }
  if (image.execute != 0 && (image.execute < image.start || image.execute > image.end))
    image.execute = 0;

  if (settings.conversion == nullptr) {
    if (settings.traceFlow) traceCode(run);
    return DispatchOutcome::disassemble;
  }

  const ImageFormat &conversion = *settings.conversion;
  run.output = run.platform.open(run.outputName,
                                 conversion.binary ? OpenMode::writeBinary : OpenMode::writeText);
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(run.outputName, run.platform.failureReason());
    return DispatchOutcome::writeFailed;
  }
  const bool written =
      writeImageFile(run.platform, conversion, run.image, writeOptions(settings, run.outputName),
                     run.output, run.outputName);
  return written ? DispatchOutcome::conversionDone : DispatchOutcome::writeFailed;
}
