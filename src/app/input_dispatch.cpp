/*
 * Carries one run from its settings to its files: it names the outputs after the source, reads the
 * symbol file into fresh tables, loads the source image through the format its name selects,
 * traces code flow and writes conversions. Each step reports its own failure on the console and on
 * standard error, and signals it by its return value. A recorder passes the reader's messages on
 * and keeps the last line, which is turned into a reason for standard error. For a text format,
 * that reason also carries a line number, found by rereading the file up to where the reader
 * stopped.
 */
#include "app/input_dispatch.h"

#include <algorithm>
#include <array>

#include "flow/flow_trace.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "symbols/symbol_reader.h"

namespace {

// An HTML page is chosen only for a disassembly; a conversion with htmlPage set falls through to
// its own extension, and plain or addressed source takes ".s".
std::string_view outputExtension(const RunSettings &settings) {
  if (settings.htmlPage && settings.conversion == nullptr) return ".html";
  if (settings.sourceMode != SourceMode::listing) return ".s";
  // DB source is named like the listing the disassembly would write.
  const ImageFormat *format = settings.conversion;
  // A conversion to a format that is not source takes that format's own extension, e.g. whatever
  // outputExtension the chosen ImageFormat holds.
  return format == nullptr || format->source ? ".lst" : format->outputExtension;
}

// Listing mode keeps the layout's default form; only plain and addressed change it, while tabs
// follow the setting in every mode.
SourceLayout sourceLayout(const DisasmSettings &settings) {
  SourceLayout layout;
  layout.tabs = settings.useTabs;
  if (settings.sourceMode == SourceMode::plain) layout.form = SourceLayout::Form::plain;
  if (settings.sourceMode == SourceMode::addressed) layout.form = SourceLayout::Form::addressed;
  return layout;
}

/// A picture holds 1536 bytes at most; a longer image loses the rest, which is said.
void warnUndrawnBytes(Platform &platform, const RunSettings &settings, const MemoryImage &image) {
  constexpr std::uint32_t pictureBytes = 1536;
  // Drawing starts at the bitmap address, or at the image start when the address is lower.
  const std::uint32_t drawFrom = std::max(settings.bitmapAddress, image.start);
  const std::uint64_t skipped = drawFrom - image.start;
  // There is nothing to warn about when the drawing starts past the image or the rest fits in one
  // picture.
  if (skipped >= image.length || image.length - skipped <= pictureBytes) return;
  // Example: start $1000, length 2000, address 0 gives skipped 0 and 464 bytes left over; address
  // $1400 skips 1024 and leaves 976, so nothing is said.
  const std::uint64_t left = image.length - skipped - pictureBytes;
  platform.reportFailure(
      settings.sourceName,
      formatText("warning: the picture shows the %u bytes from $%04X; the %llu bytes after them "
                 "are not drawn",
                 pictureBytes, drawFrom, static_cast<unsigned long long>(left)));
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

namespace {

/// Passes the reader's messages on and keeps the last of them.
class MessageRecorder final : public Console {
public:
  // The next console is held by reference and must outlive the recorder.
  explicit MessageRecorder(Console &next) : next_(next) {}
  void write(std::string_view text) override {
    // Text is forwarded before it is kept, so the console shows exactly what the reader wrote.
    next_.write(text);
    said_ += text;
    // Only the end matters; a reader may say much on a long file.
    if (said_.size() > 4096) said_.erase(0, said_.size() - 1024);
  }
  /// The last non-empty line said.
  std::string lastLine() const {
    // Trailing CR and LF are dropped first, so a message ending in a line break still yields its
    // text; with no break left, the whole text is the line, and nothing said gives an empty
    // string.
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
  // Entries are matched by prefix, and the first match wins; the comparison is case-sensitive, so
  // the upper- and lower-case spellings each need their own entry.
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
    // The search starts at index 11, just past "Sum Error. ", so the first space found ends the
    // count; without one there are no sums to quote.
    if (countEnd == std::string::npos) return "checksum error";
    const std::string sums = message.substr(countEnd + 1);
    const std::size_t space = sums.find(' ');
    // Example: "Sum Error. 10 3A 3B" leaves sums "3A 3B" and gives "...sum to $3A, its checksum
    // says $3B"; "Sum Error. 10 42" has one sum and gives the decimal form.
    if (space == std::string::npos)
      return "checksum error: the line's bytes sum to " + sums +
             ", which its checksum does not match";
    return "checksum error: the line's bytes sum to $" + sums.substr(0, space) +
           ", its checksum says $" + sums.substr(space + 1);
  }
  // An empty last line falls back to a generic reason; any other unknown message is passed on as
  // it is.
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
    // A file shorter than position ends the count at what was read.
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
  // The readers take at most 256 bytes per token, so such a stop needs at least that many bytes
  // before it.
  constexpr std::int64_t tokenLimit = 256;
  const std::int64_t position = in.tell();
  // The stream seeks to the end to learn the size; a reader that stopped at the file's end ended
  // there, not on a long token.
  if (position < tokenLimit || !in.seek(0, SeekFrom::end)) return false;
  const std::int64_t size = in.tell();
  // The 256 bytes just before the stop are reread, and any separator among them means the last
  // token was short enough. This moves the stream, so callers take the stop position first.
  if (size <= position || !in.seek(position - tokenLimit, SeekFrom::begin)) return false;
  std::array<char, tokenLimit> last{};
  if (in.read(last.data(), last.size()) != last.size()) return false;
  for (const char c : last) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == ',') return false;
  }
  return true;
}

} // namespace

// Without an extension dot the extension is appended: "game" with ".lst" gives "game.lst", and so
// does "game.hex".
std::string outputNameWithExtension(std::string_view sourceName, std::string_view extension) {
  const std::size_t dot = extensionStart(sourceName);
  std::string name(dot == std::string_view::npos ? sourceName : sourceName.substr(0, dot));
  name += extension;
  return name;
}

std::string outputNameFor(const RunSettings &settings) {
  // An "-o" name is used exactly as given, with no extension added or replaced.
  if (!settings.outputName.empty()) return settings.outputName;
  return outputNameWithExtension(settings.sourceName, outputExtension(settings));
}

std::string symbolFileNameFor(const RunSettings &settings) {
  return outputNameWithExtension(settings.sourceName, ".sym");
}

SymbolTables loadSymbols(Platform &platform, const RunSettings &settings,
                         std::pmr::memory_resource &memory) {
  SymbolTables tables(memory);
  // A conversion reads no symbols, and an empty name leaves the tables empty with the load
  // complete.
  if (settings.conversion != nullptr || settings.symbolFile.empty()) return tables;
  SymbolReaderState reader;
  const Message status =
      readSymbolFile(platform, tables.labels, tables.areas, reader, settings.symbolFile);
  // Only reaching the end of the symbol file leaves the load complete; any status other than the
  // two named ones is said here and also makes it incomplete.
  if (status == Message::symbolFileReadFailed) {
    tables.load = SymbolLoad::failed;
  } else if (status == Message::symbolFileUnreadable) {
    // Reported with a warning; the listing lacks its labels, so the run ends like one whose
    // symbol file stopped early.
    tables.load = SymbolLoad::incomplete;
  } else if (status != Message::endOfSymbolFile) {
    platform.console("Symbol read error.\n");
    tables.load = SymbolLoad::incomplete;
  }
  return tables;
}

bool outputReplacesSource(Platform &platform, const RunSettings &settings,
                          const std::string &outputName) {
  // "/sym" counts only for a disassembly, since a conversion writes no symbol file. The names are
  // compared as plain strings.
  const bool symbolFileOverSource = settings.conversion == nullptr && settings.writeSymbols &&
                                    symbolFileNameFor(settings) == settings.sourceName;
  if (outputName != settings.sourceName && !symbolFileOverSource) return false;
  platform.console("Invalid Source File Name.\n");
  // When the symbol file would replace the source, the reason names it, even if the main output
  // would too.
  platform.reportFailure(symbolFileOverSource ? symbolFileNameFor(settings) : outputName,
                         "the output would replace the source file");
  return true;
}

std::optional<MemoryImage> loadImage(Platform &platform, const RunSettings &settings) {
  // The format follows from the source name alone, before the file is opened.
  const ImageFormat &format = formatForSource(settings.sourceName);
  platform.console(formatText("Input : %s \n", settings.sourceName.c_str()));
  std::unique_ptr<ByteStream> input = platform.open(settings.sourceName, OpenMode::readBinary);
  if (!input) {
    platform.console("Invalid File Name.\n");
    platform.reportFailure(settings.sourceName, platform.failureReason());
    return std::nullopt;
  }
  // The image is built in place and filled by the reader; it is returned only after every check
  // below passes.
  std::optional<MemoryImage> image(std::in_place);
  MessageRecorder recorder(platform.messages());
  const LoadResult readStatus =
      readImageStream(format, *input, recorder, readOptions(settings), *image);
  // The stream's failure state is taken before input.reset below destroys the stream.
  const bool readFailed = input->readFailed();
  const std::string readFailure = input->readFailure();
  // This check runs only for a text format that loaded from a stream that read well; stop is saved
  // first because the check seeks away from it.
  if (readStatus == LoadResult::loaded && !readFailed && format.text) {
    const std::int64_t stop = input->tell();
    if (stoppedAtLongToken(*input)) {
      platform.reportFailure(
          settings.sourceName + ":" + std::to_string(lineBefore(*input, stop)),
          "warning: a token longer than 256 characters ends the reading; only what came before "
          "it is loaded");
    }
  }
  // A reader's own failure is reported with its last line turned into a reason; a failed read is
  // reported further down instead.
  if (readStatus != LoadResult::loaded && !readFailed) {
    // Where a text file went wrong: the line of the last byte its reader took.
    std::string where = settings.sourceName;
    // lineBefore rereads the file from its start, so the stream must still be open here.
    if (format.text) where += ":" + std::to_string(lineBefore(*input, input->tell()));
    platform.reportFailure(where, reasonFor(recorder.lastLine()));
  }
  // The source is closed before anything else is said or returned.
  input.reset();
  // A failed read takes precedence over whatever status the reader returned.
  if (readFailed) {
    // The file ended early: whatever was read is not the image, whatever the reader made of it.
    platform.console("File Read Error.\n");
    platform.reportFailure(settings.sourceName, readFailure);
    return std::nullopt;
  }
  if (readStatus != LoadResult::loaded) return std::nullopt;

  // A load that succeeded but put no bytes in the image is still a failure.
  if (image->length == 0) {
    platform.console("File no data.\n");
    platform.reportFailure(settings.sourceName, "the file holds no data");
    return std::nullopt;
  }
  // Execute address 0 stands for none and is left alone; any other value outside start..end
  // inclusive is reset to 0.
  if (image->execute != 0 && (image->execute < image->start || image->execute > image->end)) {
    platform.reportFailure(
        settings.sourceName,
        formatText("warning: execute address $%04X lies outside the image ($%04X-$%04X) and is "
                   "dropped",
                   image->execute, image->start, image->end));
    image->execute = 0;
  }
  return image;
}

FlowSummary traceCode(Platform &platform, const RunSettings &settings, const MemoryImage &image,
                      DataAreaTable &areas) {
  // The first two "/adr" values are not entry points here; the rest are. Example: addressCount 4
  // gives addresses[2] and addresses[3], and a count of 2 or less gives an empty span.
  constexpr std::uint32_t firstExtraEntry = 2;
  const std::span<const std::uint32_t> extra =
      settings.addressCount > firstExtraEntry
          ? std::span<const std::uint32_t>(settings.addresses)
                .subspan(firstExtraEntry, settings.addressCount - firstExtraEntry)
          : std::span<const std::uint32_t>();
  // traceFlow records in areas the bytes it finds no path to, and the counts are then printed on
  // the console.
  const FlowSummary summary = traceFlow(image, extra, areas);
  platform.console(formatText("Flow : code bytes %u, data bytes %u, areas found %u\n",
                              summary.codeBytes, summary.dataBytes, summary.areaCount));
  return summary;
}

ExitStatus convertImage(Platform &platform, const RunSettings &settings, const MemoryImage &image,
                        const std::string &outputName) {
  const ImageFormat &conversion = *settings.conversion;
  const WriteOptions options = writeOptions(settings, outputName);
  // The refusal is checked before opening, so a refused conversion creates no file and ends with
  // status 1, while a failed create ends with 2.
  if (const WriteRefusal refusal = writeRefusal(conversion, image, options);
      refusal != WriteRefusal::none) {
    platform.console("Image Not Writable.\n");
    platform.reportFailure(outputName, refusalText(refusal));
    return ExitStatus::failed;
  }
  std::unique_ptr<ByteStream> output =
      platform.open(outputName, conversion.binary ? OpenMode::writeBinary : OpenMode::writeText);
  if (!output) {
    platform.console("File Create Error.\n");
    platform.reportFailure(outputName, platform.failureReason());
    return ExitStatus::notWritten;
  }
  // The picture warning comes only once the output is open, and only for formats that draw from an
  // address.
  if (conversion.drawAddress) warnUndrawnBytes(platform, settings, image);
  // The status is 0 only when the writer's output ended up written; otherwise it is 2.
  return statusOf(writeImageFile(platform, conversion, image, options, output, outputName));
}
