#include "app/input_dispatch.h"

#include "app/run_state.h"
#include "disasm/byte_lines.h"
#include "flow/flow_trace.h"
#include "image/basic_format.h"
#include "image/bitmap_format.h"
#include "image/intel_hex_format.h"
#include "image/loader_program.h"
#include "image/pbf_format.h"
#include "image/pj_hex_format.h"
#include "image/raw_format.h"
#include "image/tape_wav_format.h"
#include "image/text_dump_format.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "symbols/symbol_reader.h"

namespace {

struct ExtensionKind {
  std::string_view extension;
  InputKind kind;
};

constexpr ExtensionKind extensionKinds[] = {
    {".PBF", InputKind::pbf},    {".BAS", InputKind::basicData}, {".HEX", InputKind::pjHex},
    {".DMP", InputKind::pjHex},  {".BIN", InputKind::raw},       {".TXT", InputKind::textDump},
    {".BMP", InputKind::bitmap}, {".IHX", InputKind::intelHex},  {".WAV", InputKind::wav},
};

std::string_view outputExtension(const RunSettings &settings) {
  if (settings.sourceMode != SourceMode::listing) return ".s";
  switch (settings.conversion) {
  case ConversionKind::bin:
    return ".bin";
  case ConversionKind::bmp:
  case ConversionKind::monoBmp:
    return ".bmp";
  case ConversionKind::pbf:
    return ".pbf";
  case ConversionKind::basic:
    return ".bas";
  case ConversionKind::pjHex:
    return ".hex";
  case ConversionKind::intelHex:
    return ".ihx";
  case ConversionKind::wav:
    return ".wav";
  case ConversionKind::loader:
    return ".bas";
  case ConversionKind::none:
  case ConversionKind::db:
    return ".lst";
  }
  return ".lst";
}

using ImageReader = int (*)(ByteStream &, Console &, const LoadAddresses &, MemoryImage &);

// Most tools name Intel HEX files ".hex"; their first record tells them from PJ HEX.
int readPjHexOrIntelHex(ByteStream &in, Console &console, const LoadAddresses &addresses,
                        MemoryImage &image) {
  const auto intelHex = startsWithIntelHexRecord(in);
  if (!intelHex) {
    console.say("File seek error.\n");
    return 1;
  }
  return *intelHex ? readIntelHex(in, console, addresses, image)
                   : readPjHex(in, console, addresses, image);
}

ImageReader readerFor(InputKind kind) {
  switch (kind) {
  case InputKind::pbf:
    return readPbf;
  case InputKind::basicData:
    return readBasic;
  case InputKind::pjHex:
    return readPjHexOrIntelHex;
  case InputKind::raw:
    return readRaw;
  case InputKind::textDump:
    return readTextDump;
  case InputKind::bitmap:
    return readBitmap;
  case InputKind::intelHex:
    return readIntelHex;
  case InputKind::wav:
    break; // readImage reads recordings: they take the name of the file to load
  }
  return readRaw;
}

OpenMode outputMode(ConversionKind conversion) {
  const bool binary = conversion == ConversionKind::bin || conversion == ConversionKind::bmp ||
                      conversion == ConversionKind::monoBmp || conversion == ConversionKind::wav;
  return binary ? OpenMode::writeBinary : OpenMode::writeText;
}

/// The output name without its path and extension: the name a tape file or loader is given.
std::string tapeNameSource(std::string_view outputName) {
  const std::size_t slash = outputName.rfind('/');
  if (slash != std::string_view::npos) outputName.remove_prefix(slash + 1);
  const std::size_t dot = outputName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) outputName = outputName.substr(0, dot);
  return std::string(outputName);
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

int readImage(RunState &run, InputKind kind) {
  if (!run.input) return 1;
  if (kind == InputKind::wav)
    return readTapeWav(*run.input, run.platform.messages(), loadAddresses(run.settings), run.image,
                       run.settings.tapeName);
  return readerFor(kind)(*run.input, run.platform.messages(), loadAddresses(run.settings),
                         run.image);
}

bool writeConversion(RunState &run, ConversionKind conversion) {
  if (conversion == ConversionKind::db) return writeDbSource(run);
  if (!run.output) return false;
  const MemoryImage &image = run.image;
  ByteStream &out = *run.output;
  const bool large = isLargeBitmap(image);
  std::string_view message;
  std::string tapeMessage;
  switch (conversion) {
  case ConversionKind::bin:
    writeRaw(image, out);
    message = "Bin File Created.\n";
    break;
  case ConversionKind::bmp:
    writeBitmap(image, BitmapLayout{run.settings.bitmapAddress, false}, out);
    message = large ? "Pixel Size = 192 x 64\nBmp File Created.\n"
                    : "Pixel Size = 192 x 32\nBmp File Created.\n";
    break;
  case ConversionKind::monoBmp:
    writeBitmap(image, BitmapLayout{run.settings.bitmapAddress, true}, out);
    message = large ? "Pixel Size = 192 x 64\nBmp(mono) File Created.\n"
                    : "Pixel Size = 192 x 32\nBmp(mono) File Created.\n";
    break;
  case ConversionKind::pbf:
    writePbf(image, run.outputName, out);
    message = "PBF format File Created.\n";
    break;
  case ConversionKind::basic:
    writeBasic(image, run.outputName, out);
    message = "BASIC format File Created.\n";
    break;
  case ConversionKind::pjHex:
    writePjHex(image, out);
    message = "PJ HEX format File Created.\n";
    break;
  case ConversionKind::intelHex:
    writeIntelHex(image, out);
    message = "INTEL HEX format File Created.\n";
    break;
  case ConversionKind::wav: {
    const TapeWavSettings &tape = run.settings.tape;
    const TapeName name = tapeNameFor(tapeNameSource(run.outputName), tape.model);
    writeTapeWav(image, name, tape, out);
    std::string said =
        formatText("Tape : %.*s, name \"%s\"", static_cast<int>(tape.model.name.size()),
                   tape.model.name.data(), name.text.c_str());
    if (name.cut) said += " (cut to 7 characters)";
    said += formatText(", %u Hz %u-bit\n", tape.rate, static_cast<unsigned>(tape.bits));
    tapeMessage = said + "WAV format File Created.\n";
    message = tapeMessage;
    break;
  }
  case ConversionKind::loader:
    writeLoaderProgram(image, tapeNameSource(run.outputName), out);
    message = "BASIC loader File Created.\n";
    break;
  case ConversionKind::db:
  case ConversionKind::none:
    return false;
  }
  if (!finishOutput(run.platform, run.output, run.outputName)) return false;
  run.sayText(message);
  return true;
}

std::string upperCopy(std::string_view text) {
  std::string copy(text);
  for (char &c : copy) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return copy;
}

std::size_t extensionStart(std::string_view sourceName) {
  const std::size_t dot = sourceName.rfind('.');
  if (dot == std::string_view::npos) return std::string_view::npos;
  // A "." in a folder name ("../prog", "dir.v2/prog") starts no extension.
  const std::size_t slash = sourceName.rfind('/');
  return slash != std::string_view::npos && slash > dot ? std::string_view::npos : dot;
}

InputKind inputKindFor(std::string_view sourceName) {
  const std::size_t dot = extensionStart(sourceName);
  if (dot == std::string_view::npos) return InputKind::raw;
  const std::string extension = upperCopy(sourceName.substr(dot));
  for (const ExtensionKind &entry : extensionKinds) {
    if (extension == entry.extension) return entry.kind;
  }
  return InputKind::raw;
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

  if (settings.conversion == ConversionKind::none) {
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

  const InputKind kind = inputKindFor(settings.sourceName);
  run.outputName = outputNameFor(settings);
  // Neither output may replace the image it is made from.
  const bool symbolFileOverSource = settings.conversion == ConversionKind::none &&
                                    settings.writeSymbols &&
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
  const int readStatus = readImage(run, kind);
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

  if (settings.conversion == ConversionKind::none) {
    if (settings.traceFlow) traceCode(run);
    return DispatchOutcome::disassemble;
  }

  run.output = run.platform.open(run.outputName, outputMode(settings.conversion));
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(run.outputName, run.platform.failureReason());
    return DispatchOutcome::writeFailed;
  }
  bool written = writeConversion(run, settings.conversion);
  // A writer closes its output through finishOutput, which puts a complete file in place. This
  // guards a writer that returned without it: an unfinished file is dropped unclosed, and a
  // close that loses data must not end in success.
  if (run.output) {
    if (written)
      written = finishOutput(run.platform, run.output, run.outputName);
    else
      run.output.reset();
  }
  return written ? DispatchOutcome::conversionDone : DispatchOutcome::writeFailed;
}
