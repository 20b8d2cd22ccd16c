#include "app/input_dispatch.h"

#include "app/output_file.h"
#include "app/run_state.h"
#include "disasm/byte_lines.h"
#include "image/basic_format.h"
#include "image/bitmap_format.h"
#include "image/intel_hex_format.h"
#include "image/pbf_format.h"
#include "image/pj_hex_format.h"
#include "image/raw_format.h"
#include "image/text_dump_format.h"
#include "symbols/symbol_reader.h"

namespace {

struct ExtensionKind {
  std::string_view extension;
  InputKind kind;
};

constexpr ExtensionKind extensionKinds[] = {
    {".PBF", InputKind::pbf},    {".BAS", InputKind::basicData}, {".HEX", InputKind::pjHex},
    {".DMP", InputKind::pjHex},  {".BIN", InputKind::raw},       {".TXT", InputKind::textDump},
    {".BMP", InputKind::bitmap}, {".IHX", InputKind::intelHex},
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
  case ConversionKind::none:
  case ConversionKind::db:
    return ".lst";
  }
  return ".lst";
}

int readImage(RunState &run, InputKind kind) {
  switch (kind) {
  case InputKind::pbf:
    return readPbfImage(run);
  case InputKind::basicData:
    return readBasicImage(run);
  case InputKind::pjHex: {
    // Most tools name Intel HEX files ".hex"; their first record tells them from PJ HEX.
    const auto intelHex = startsWithIntelHexRecord(*run.input);
    if (!intelHex) {
      run.say("File seek error.\n");
      return 1;
    }
    return *intelHex ? readIntelHexImage(run) : readPjHexImage(run);
  }
  case InputKind::raw:
    return readRawImage(run);
  case InputKind::textDump:
    return readTextDumpImage(run);
  case InputKind::bitmap:
    return readBitmapImage(run);
  case InputKind::intelHex:
    return readIntelHexImage(run);
  }
  return 1;
}

bool writeImage(RunState &run) {
  switch (run.settings.conversion) {
  case ConversionKind::bin:
    return writeRawImage(run);
  case ConversionKind::bmp:
  case ConversionKind::monoBmp:
    return writeBitmapImage(run);
  case ConversionKind::db:
    return writeDbSource(run);
  case ConversionKind::pbf:
    return writePbfImage(run);
  case ConversionKind::basic:
    return writeBasicImage(run);
  case ConversionKind::pjHex:
    return writePjHexImage(run);
  case ConversionKind::intelHex:
    return writeIntelHexImage(run);
  case ConversionKind::none:
    break;
  }
  return false;
}

OpenMode outputMode(ConversionKind conversion) {
  const bool binary = conversion == ConversionKind::bin || conversion == ConversionKind::bmp ||
                      conversion == ConversionKind::monoBmp;
  return binary ? OpenMode::writeBinary : OpenMode::writeText;
}

} // namespace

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

std::string outputNameFor(const RunSettings &settings) {
  const std::string &source = settings.sourceName;
  const std::size_t dot = extensionStart(source);
  std::string name = dot == std::string::npos ? source : source.substr(0, dot);
  name += outputExtension(settings);
  return name;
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
}

DispatchOutcome dispatchInput(RunState &run) {
  const RunSettings &settings = run.settings;
  resetRunState(run);

  if (settings.conversion == ConversionKind::none) {
    const int symbolStatus = readSymbolFile(run);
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
  if (run.outputName == settings.sourceName) {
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

  if (settings.conversion == ConversionKind::none) return DispatchOutcome::disassemble;

  run.output = run.platform.open(run.outputName, outputMode(settings.conversion));
  if (!run.output) {
    run.say("File Create Error.\n");
    run.platform.reportFailure(run.outputName, run.platform.failureReason());
    return DispatchOutcome::writeFailed;
  }
  bool written = writeImage(run);
  // A writer closes its output through finishOutput, which puts a complete file in place. This
  // guards a writer that returned without it: an unfinished file is dropped unclosed, and a
  // close that loses data must not end in success.
  if (run.output) {
    if (written)
      written = finishOutput(run, run.outputName);
    else
      run.output.reset();
  }
  return written ? DispatchOutcome::conversionDone : DispatchOutcome::writeFailed;
}
