#include "app/input_dispatch.h"

#include <algorithm>
#include <array>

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

/// A picture holds 1536 bytes at most; a longer image loses the rest, which is said.
void warnUndrawnBytes(RunState &run) {
  constexpr std::uint32_t pictureBytes = 1536;
  const MemoryImage &image = run.image;
  const std::uint32_t drawFrom = std::max(run.settings.bitmapAddress, image.start);
  const std::uint64_t skipped = drawFrom - image.start;
  if (skipped >= image.length || image.length - skipped <= pictureBytes) return;
  const std::uint64_t left = image.length - skipped - pictureBytes;
  run.platform.reportFailure(
      run.settings.sourceName,
      formatText("warning: the picture shows the %u bytes from $%04X; the %llu bytes after them "
                 "are not drawn",
                 pictureBytes, drawFrom, static_cast<unsigned long long>(left)));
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

namespace {

/// Passes the reader's messages on and keeps the last of them.
class MessageRecorder final : public Console {
public:
  explicit MessageRecorder(Console &next) : next_(next) {}
  void write(std::string_view text) override {
    next_.write(text);
    said_ += text;
    // Only the end matters; a reader may say much on a long file.
    if (said_.size() > 4096) said_.erase(0, said_.size() - 1024);
  }
  /// The last non-empty line said.
  std::string lastLine() const {
    std::string_view text = said_;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
  }

private:
  Console &next_;
  std::string said_;
};

/// The reader's message in words for standard error.
std::string reasonFor(const std::string &message) {
  struct Reason {
    std::string_view start;
    std::string_view reason;
  };
  static constexpr Reason reasons[] = {
      {"Address not defined.", "a raw image needs its load address: /adr ADDRESS"},
      {"Output Buffer Not Allocated.", "the file holds no data"},
      {"Read Buffer Not Allocated.", "the file holds no data"},
      {"Illigal bitmap data file.", "not a 1-bit bitmap this tool reads"},
      {"Illigal Address", "the address is outside the memory or out of order"},
      {"Illigal address", "the address is outside the memory or out of order"},
      {"Illigal data", "invalid data: not a hex digit or a short record"},
      {"Illigal type", "unknown record type"},
      {"Illigal Type", "unknown record type at the end of the file"},
      {"Buffer over flow.", "the data runs past the end of the memory"},
      {"BAS File Read Error.", "not a line of the BASIC DATA format"},
      {"PBF File Read Error.", "not a PBF file"},
      {"File seek error.", "the file cannot be read from its start"},
      {"File read error.", "the file cannot be read"},
  };
  for (const Reason &entry : reasons) {
    if (message.starts_with(entry.start)) return std::string(entry.reason);
  }
  if (message.starts_with("Sum Error.")) {
    // "Sum Error. COUNT COMPUTED [STORED]": hex sums, or a PBF file's decimal sum alone.
    const std::size_t countEnd = message.find(' ', 11);
    if (countEnd == std::string::npos) return "checksum error";
    const std::string sums = message.substr(countEnd + 1);
    const std::size_t space = sums.find(' ');
    if (space == std::string::npos)
      return "checksum error: the line's bytes sum to " + sums +
             ", which its checksum does not match";
    return "checksum error: the line's bytes sum to $" + sums.substr(0, space) +
           ", its checksum says $" + sums.substr(space + 1);
  }
  return message.empty() ? std::string("the file cannot be read as this format") : message;
}

/// The line of a text file that holds the byte before position: line breaks before it,
/// those that end the file's text there not counted.
std::uint64_t lineBefore(ByteStream &in, std::int64_t position) {
  if (position <= 0 || !in.seek(0, SeekFrom::begin)) return 1;
  std::uint64_t breaks = 0;
  std::uint64_t pendingBreaks = 0;
  std::array<char, 1 << 14> block;
  std::int64_t left = position;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    const std::size_t got = in.read(block.data(), want);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c == '\n') {
        ++pendingBreaks;
      } else if (c != '\r' && c != ' ' && c != '\t') {
        breaks += pendingBreaks;
        pendingBreaks = 0;
      }
    }
    left -= static_cast<std::int64_t>(got);
  }
  return breaks + 1;
}

/// True when a text reader that ended well stopped before the end of the file right after 256
/// bytes without a separator: a token longer than the readers take, after which they stop and
/// keep what came before (stored files may rely on that).
bool stoppedAtLongToken(ByteStream &in) {
  constexpr std::int64_t tokenLimit = 256;
  const std::int64_t position = in.tell();
  if (position < tokenLimit || !in.seek(0, SeekFrom::end)) return false;
  const std::int64_t size = in.tell();
  if (size <= position || !in.seek(position - tokenLimit, SeekFrom::begin)) return false;
  std::array<char, tokenLimit> last{};
  if (in.read(last.data(), last.size()) != last.size()) return false;
  for (const char c : last) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == ',') return false;
  }
  return true;
}

bool isTextKind(InputKind kind) {
  return kind == InputKind::basicData || kind == InputKind::pjHex || kind == InputKind::textDump ||
         kind == InputKind::intelHex;
}

} // namespace

bool writeConversion(RunState &run, ConversionKind conversion) {
  if (conversion == ConversionKind::db) return writeDbSource(run);
  if (!run.output) return false;
  const MemoryImage &image = run.image;
  ByteStream &out = *run.output;
  const bool large = isLargeBitmap(image);
  if (run.settings.isBitmapConversion()) warnUndrawnBytes(run);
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
  if (!settings.outputName.empty()) return settings.outputName;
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

  if (settings.conversion == ConversionKind::none && !settings.symbolFile.empty()) {
    const int symbolStatus =
        readSymbolFile(run.platform, run.labels, run.areas, run.symbolReader, settings.symbolFile);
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
    run.platform.reportFailure(symbolFileOverSource ? symbolFileNameFor(settings) : run.outputName,
                               "the output would replace the source file");
    return DispatchOutcome::failed;
  }

  run.say("Input : %s \n", settings.sourceName.c_str());
  run.input = run.platform.open(settings.sourceName, OpenMode::readBinary);
  if (!run.input) {
    run.say("Invalid File Name.\n");
    run.platform.reportFailure(settings.sourceName, run.platform.failureReason());
    return DispatchOutcome::failed;
  }
  MessageRecorder recorder(run.platform.messages());
  const int readStatus = readerFor(kind)(*run.input, recorder, loadAddresses(settings), run.image);
  const bool readFailed = run.input->readFailed();
  const std::string readFailure = run.input->readFailure();
  if (readStatus == 0 && !readFailed && isTextKind(kind)) {
    const std::int64_t stop = run.input->tell();
    if (stoppedAtLongToken(*run.input)) {
      run.platform.reportFailure(
          settings.sourceName + ":" + std::to_string(lineBefore(*run.input, stop)),
          "warning: a token longer than 256 characters ends the reading; only what came before "
          "it is loaded");
    }
  }
  if (readStatus != 0 && !readFailed) {
    // Where a text file went wrong: the line of the last byte its reader took.
    std::string where = settings.sourceName;
    if (isTextKind(kind)) where += ":" + std::to_string(lineBefore(*run.input, run.input->tell()));
    run.platform.reportFailure(where, reasonFor(recorder.lastLine()));
  }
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
    run.platform.reportFailure(settings.sourceName, "the file holds no data");
    return DispatchOutcome::failed;
  }
  if (image.execute != 0 && (image.execute < image.start || image.execute > image.end)) {
    run.platform.reportFailure(
        settings.sourceName,
        formatText("warning: execute address $%04X lies outside the image ($%04X-$%04X) and is "
                   "dropped",
                   image.execute, image.start, image.end));
    image.execute = 0;
  }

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
