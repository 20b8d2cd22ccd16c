/*
 * Runs the assembler command: the arguments become AssemblerSettings, and the names of the output,
 * listing, symbol file and make rule are checked against each other and the source before anything
 * is assembled. PlatformFiles gives the assembly its source texts and bitmap pictures through the
 * Platform and keeps the reason of the last failed read. After an assembly without errors, the
 * image, listing, symbol file and make rule are written in that order, each only when everything
 * before it succeeded. The run's tables take their memory from one resource, and running out of
 * memory ends the run without leaving an unfinished file.
 */
#include "app/assembler_run.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "app/command_line.h"
#include "app/tape_options.h"
#include "asm/assembler.h"
#include "asm/dependencies.h"
#include "asm/listing.h"
#include "disasm/disassembler.h"
#include "disasm/symbol_file_output.h"
#include "image/bitmap_format.h"
#include "platform/huge_page_arena.h"
#include "platform/output_file.h"
#include "platform/platform.h"

namespace {

// Printed on the console after the banner when the command line is rejected; the reason follows
// through reportProblem and the usage text through the error console.
constexpr std::string_view invalidParameters = "Invalid Parameters.\n";

/// The name without the extension of its last path component; "stdin" for standard input.
std::string_view stemOf(std::string_view name) {
  // Standard input has no name to strip, so its outputs become stdin_as.* as the usage text says.
  if (name == "-") return "stdin";
  // Only a dot after the last slash or backslash starts an extension: "lib/prog.s" gives
  // "lib/prog", while "my.dir/prog" (dot at 2, slash at 6) and "prog" come back whole, so the
  // folder stays part of every derived name.
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return name;
  return name.substr(0, dot);
}

// Help and version print and succeed, rejected prints the reason and fails, and run goes on to
// assemble.
enum class Verdict : std::uint8_t { run, rejected, help, version };

/// The value of a source option at next ("-D X", "-DX", "--define X", "--define=X"), next moved
/// to its last argument; nothing when the argument is another option, empty when the value is
/// missing.
std::optional<std::string> sourceOptionValue(const std::vector<std::string> &args,
                                             std::size_t &next, std::string_view shortName,
                                             std::string_view longName) {
  // The short name is tried first. With args {"sc61860as","p.s","-D","DEBUG"} and next 2, the bare
  // "-D" matches, next becomes 3 and "DEBUG" is returned; "-DSIZE=$10+2" returns "SIZE=$10+2" with
  // next unchanged; "--defineX" matches neither spelling.
  const std::string &argument = args[next];
  for (const std::string_view name : {shortName, longName}) {
    if (argument == name) {
      // A bare option as the last argument yields the empty string, which every caller turns into
      // its "needs ... after it" rejection; an empty next argument gives the same.
      if (next + 1 >= args.size()) return std::string();
      // The next argument is taken as the value whatever it looks like, so "-I -q" makes "-q" an
      // include folder.
      return args[++next];
    }
    const std::string attached = name == longName ? std::string(name) + "=" : std::string(name);
    if (argument.starts_with(attached)) return argument.substr(attached.size());
  }
  return std::nullopt;
}

/// NAME or NAME=VALUE (1 without a value): a name of the source and a value of one line.
bool addDefine(const std::string &text, AssemblerOptions &options) {
  // Split at the first "=": "DEBUG" defines DEBUG as 1, "SIZE=$10+2" gives SIZE the value "$10+2",
  // "A=B=C" gives A the value "B=C", and "X=" or "=5" is refused because one part is empty.
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? "1" : text.substr(equals + 1);
  // Names are 1 to 16 characters; a 17-character name is refused here, before any assembly.
  if (name.empty() || name.size() > 16 || value.empty()) return false;
  const auto labelCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '_';
  };
  // Letters, digits, '@' and '_' only, with no digit first, so "1X" and "MY-NAME" fail.
  if (!std::all_of(name.begin(), name.end(), labelCharacter) || (name[0] >= '0' && name[0] <= '9'))
    return false;
  // Control characters, ';' and '#' are refused in the value, which keeps it to one line of source
  // text.
  if (std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == ';' || c == '#';
      }))
    return false;
  // Definitions are kept in command-line order; a repeated name is not checked for here.
  options.defines.emplace_back(name, value);
  return true;
}

Verdict parseArguments(const std::vector<std::string> &args, AssemblerSettings &settings,
                       std::string &reason) {
  // Help and version count only as the sole argument; in "prog.s --help" the option reaches the
  // loop and is rejected as unknown.
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return Verdict::help;
  if (args.size() == 2 && args[1] == "--version") return Verdict::version;
  // An empty first argument is refused like a missing one, since every output name is derived from
  // it.
  if (args.size() < 2 || args[1].empty()) {
    reason = "No source file given.";
    return Verdict::rejected;
  }
  settings.sourceName = args[1];
  // Options are read left to right after the source; a repeated format, -o or -M keeps the last
  // one given.
  for (std::size_t next = 2; next < args.size(); ++next) {
    const std::string &argument = args[next];
    // Only formats marked assembled are output choices; any other format's option falls through
    // every check and is rejected as unknown at the end.
    if (const ImageFormat *format = formatForOption(argument); format && format->assembled) {
      settings.output = format;
      if (format->takesRate) {
        // next is moved past the format option for takeWavValues and stepped back afterwards
        // because the loop's own increment follows; a non-empty returned text is the reason for
        // rejecting.
        ++next;
        reason = takeWavValues(args, next, settings.tape);
        --next;
        if (!reason.empty()) return Verdict::rejected;
      }
      continue;
    }
    // The model is taken the same way, whichever output format is chosen.
    if (argument == "/pc" || argument == "/PC") {
      ++next;
      reason = takeTapeModel(args, next, settings.tape);
      --next;
      if (!reason.empty()) return Verdict::rejected;
      continue;
    }
    // -D NAME[=VALUE], -I DIR, also written -DNAME, -IDIR, --define=..., --include-dir=...
    if (const auto value = sourceOptionValue(args, next, "-D", "--define")) {
      if (value->empty()) {
        reason = "Option " + quotedArgument(argument) + " needs NAME or NAME=VALUE after it.";
        return Verdict::rejected;
      }
      if (!addDefine(*value, settings.source)) {
        reason = "Invalid definition " + quotedArgument(*value) + ": NAME or NAME=VALUE.";
        return Verdict::rejected;
      }
      continue;
    }
    if (const auto value = sourceOptionValue(args, next, "-I", "--include-dir")) {
      if (value->empty()) {
        reason = "Option " + quotedArgument(argument) + " needs a folder after it.";
        return Verdict::rejected;
      }
      settings.source.includeFolders.push_back(*value);
      continue;
    }
    // "-M FILE", "-MFILE" and "--deps=FILE" all name the make-rule file.
    if (const auto value = sourceOptionValue(args, next, "-M", "--deps")) {
      if (value->empty()) {
        reason = "Option " + quotedArgument(argument) + " needs a file name after it.";
        return Verdict::rejected;
      }
      settings.dependencyFile = *value;
      continue;
    }
    if (argument == "/l" || argument == "/L") {
      settings.listing = true;
    } else if (argument == "--line-numbers") {
      settings.listing = true;
      settings.listingOptions.lineNumbers = true;
    } else if (argument == "--map") {
      settings.listing = true;
      settings.listingOptions.map = true;
    } else if (argument == "/sym" || argument == "/SYM" || argument == "--sym") {
      settings.symbolFile = true;
      settings.source.symbols = true;
    } else if (argument == "-Werror") {
      settings.source.warningsAreErrors = true;
    } else if (argument == "-Wunused-label") {
      settings.source.warnUnusedLabels = true;

    } else if (argument == "-q" || argument == "--quiet") {
      settings.quiet = true;
    } else if (argument.starts_with("--output=")) {
      // A bare "--output=" is nine characters and so has no name after it.
      if (argument.size() == 9) {
        reason = "Option \"--output\" needs a file name after it.";
        return Verdict::rejected;
      }
      settings.outputName = argument.substr(9);
    } else if (argument == "/o" || argument == "/O" || argument == "-o" || argument == "--output") {
      // An empty argument after -o counts as no name at all.
      if (next + 1 >= args.size() || args[next + 1].empty()) {
        reason = "Option " + quotedArgument(argument) + " needs a file name after it.";
        return Verdict::rejected;
      }
      settings.outputName = args[++next];
    } else {
      // Lowercasing tells mixed case from an unknown option: "/Sym" lowers to "/sym" and gets the
      // mixed-case reason, while "/xyz" matches nothing and is simply unknown.
      std::string lower = argument;
      for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      bool mixedCase = lower == "/l" || lower == "/o" || lower == "/sym";
      for (const ImageFormat &format : imageFormats()) {
        if (format.assembled && lower == "/" + std::string(format.option)) mixedCase = true;
      }
      reason = mixedCase ? "Option " + quotedArgument(argument) +
                               " is written in mixed case: options are all lower or all upper case."
                         : "Unknown option " + quotedArgument(argument) + ".";
      return Verdict::rejected;
    }
  }
  return Verdict::run;
}

/// Files of the working directory through the platform.
class PlatformFiles final : public AssemblerFiles {
public:
  // The platform is held by reference and must outlive this object.
  explicit PlatformFiles(Platform &platform) : platform_(platform) {}

  std::optional<SourceText> readText(const std::string &name,
                                     std::pmr::memory_resource &memory) override {
    std::unique_ptr<ByteStream> in = open(name);
    if (!in) return std::nullopt;
    // Read straight into a block of the file's size where the stream tells it; whatever is
    // left (a stream without a size, a file that grew) follows in doubling steps.
    SourceText text(&memory);
    // 16384 bytes is the first block when the stream cannot report its size; an empty file keeps
    // this block too.
    std::size_t room = std::size_t{1} << 14;
    // With a known size the block is one byte larger than the file, so an unchanged file is read
    // in one call: a 100-byte file gets room 101, read returns 100, and 100 < 101 ends the loop.
    if (in->seek(0, SeekFrom::end)) {
      const std::int64_t size = in->tell();
      // If the stream cannot return to its start, nothing is read and nothing is returned.
      if (!in->seek(0, SeekFrom::begin)) return std::nullopt;
      if (size > 0) room = static_cast<std::size_t>(size) + 1;
    }
    std::size_t used = 0;
    for (;;) {
      text.resize(used + room);
      const std::size_t got = in->read(text.data() + used, room);
      used += got;
      // A short read ends the loop; a full one doubles the buffer, since room becomes the bytes
      // read so far: 16384, then 32768 in all, then 65536.
      if (got < room) break;
      room = used;
    }
    // A file that could not be read to its end is not read at all.
    if (in->readFailed()) {
      // missing_ is cleared so the caller reports a read error rather than a missing file; the
      // partly read text is dropped.
      failure_ = in->readFailure();
      missing_ = false;
      return std::nullopt;
    }
    // The unused room of the last block is cut off, leaving exactly the bytes read.
    text.resize(used);
    return text;
  }

  std::optional<std::vector<std::uint8_t>> readPicture(const std::string &name,
                                                       std::string &problem) override;
  // Both report the most recent failed open or read, whichever file it concerned.
  std::string readFailure() const override { return failure_; }
  bool readFailureWasMissing() const override { return missing_; }

private:
  /// The file opened for reading, or nothing with the reason kept.
  std::unique_ptr<ByteStream> open(const std::string &name) {
    std::unique_ptr<ByteStream> in = platform_.open(name, OpenMode::readBinary);
    // A failed open keeps the platform's reason and whether the file was absent, for readFailure
    // and readFailureWasMissing.
    if (!in) {
      failure_ = platform_.failureReason();
      missing_ = platform_.failureWasMissing();
    }
    return in;
  }

  Platform &platform_;
  std::string failure_;
  // True until a read finds its file, so a failure with no recorded reason counts as missing.
  bool missing_ = true;
};

/// Keeps the bitmap reader's console messages.
class MessageCatcher final : public Console {
public:
  // Every message is appended, so said holds the reader's whole output in order.
  void write(std::string_view text) override { said += text; }
  std::string said;
};

std::optional<std::vector<std::uint8_t>> PlatformFiles::readPicture(const std::string &name,
                                                                    std::string &problem) {
  // The bitmap reader gives the bytes in the layout of image areas: bands of 8 pixel rows,
  // each byte a column with its lowest bit at the top.
  std::unique_ptr<ByteStream> input = open(name);
  if (!input) {
    problem = "cannot read the file: " + failure_;
    return std::nullopt;
  }
  // The file opened, so any later failure concerns its content, not its absence.
  missing_ = false;
  MessageCatcher catcher;
  MemoryImage image;
  // No load address is given; only the picture's bytes are used.
  if (readBitmap(*input, catcher, LoadAddresses{}, image) != LoadResult::loaded) {
    // The reader's last message says what is wrong ("Illigal bitmap data file." and the like).
    std::string said = catcher.said;
    // Trailing line breaks go first, so the last line found is the last message: "...\nIlligal
    // bitmap data file.\n" gives "bad bitmap: Illigal bitmap data file."; output without a line
    // break is used whole.
    while (!said.empty() && said.back() == '\n')
      said.pop_back();
    const std::size_t lineStart = said.rfind('\n');
    problem = "bad bitmap: " + (lineStart == std::string::npos ? said : said.substr(lineStart + 1));
    return std::nullopt;
  }
  // The image buffer can be longer than the loaded bytes, so it is cut to the picture's length
  // before it is moved out.
  image.data.resize(image.length);
  return std::move(image.data);
}

/// Writes the image in the chosen format.
ExitStatus writeOutput(Platform &platform, const AssemblerSettings &settings,
                       const MemoryImage &image, const std::string &outputName) {
  const ImageFormat &format = *settings.output;
  WriteOptions options;
  options.outputName = outputName;
  // "DB" source goes out as plain source with tabs, so that it assembles again.
  options.layout = SourceLayout{SourceLayout::Form::plain, true};
  options.tape = settings.tape;
  // A format that cannot hold this image is refused before any file is opened, so nothing of that
  // name is created or changed; the run counts as failed, not as unwritten.
  if (const WriteRefusal refusal = writeRefusal(format, image, options);
      refusal != WriteRefusal::none) {
    platform.console("Image Not Writable.\n");
    platform.reportFailure(outputName, refusalText(refusal));
    return ExitStatus::failed;
  }
  // The format's binary flag picks binary or text mode for the file.
  std::unique_ptr<ByteStream> output =
      platform.open(outputName, format.binary ? OpenMode::writeBinary : OpenMode::writeText);
  if (!output) {
    platform.console("File Create Error.\n");
    platform.reportFailure(outputName, platform.failureReason());
    return ExitStatus::notWritten;
  }
  // writeImageFile puts a complete file in place; an unfinished one is dropped, and a file of
  // that name keeps its old content.
  return statusOf(writeImageFile(platform, format, image, options, output, outputName));
}

ExitStatus writeListingFile(Platform &platform, const Assembly &assembly,
                            const AssemblerSettings &settings, const std::string &name) {
  std::unique_ptr<ByteStream> out = platform.open(name, OpenMode::writeText);
  if (!out) {
    platform.console("File Create Error.\n");
    platform.reportFailure(name, platform.failureReason());
    return ExitStatus::notWritten;
  }
  const bool written =
      writeListing(assembly, *out, settings.listingOptions) == OutputResult::written;
  // Closing puts a complete listing in place; an unfinished one is dropped unclosed.
  const bool closed = written && out->close();
  // The reason is taken before reset destroys the stream that holds it.
  const std::string reason = out->writeFailureReason();
  out.reset();
  if (!closed) {
    platform.console("File Write Error.\n");
    platform.reportFailure(name, reason);
    return ExitStatus::notWritten;
  }
  platform.console("Listing File Created.\n");
  return ExitStatus::success;
}

/// Writes a text file the run made, complete or not at all, and says created on the console.
ExitStatus writeTextFile(Platform &platform, const std::string &name, std::string_view text,
                         std::string_view created) {
  std::unique_ptr<ByteStream> out = platform.open(name, OpenMode::writeText);
  if (!out) {
    platform.console("File Create Error.\n");
    platform.reportFailure(name, platform.failureReason());
    return ExitStatus::notWritten;
  }
  // A failure of this write is left to finishOutput, whose result alone decides the status; the
  // created line is printed only after it reports written.
  out->writeText(text);
  if (finishOutput(platform, out, name) != OutputResult::written) return ExitStatus::notWritten;
  platform.console(created);
  return ExitStatus::success;
}

/// The symbol file of an assembly: its global names as EQU lines, its data areas as SA, SAW and
/// SAS lines.
std::string symbolText(const Assembly &assembly, std::string_view sourceName,
                       std::pmr::memory_resource &memory) {
  // One label per assembled name, all marked as coming from a symbol file, with memory from the
  // run's resource.
  LabelEntries labels(&memory);
  labels.reserve(assembly.names.size());
  for (const AssembledName &name : assembly.names) {
    LabelEntry &entry = labels.emplace_back();
    entry.name = name.name;
    entry.value = name.value;
    entry.fromSymbolFile = true;
  }
  // For prog.s the header is the assembler title and revision followed by " - SYMBOL FILE OF
  // [prog.s]".
  std::string header = assemblerTitle;
  header += bannerRevision;
  header += " - SYMBOL FILE OF [";
  header += sourceName;
  header += "]";
  return symbolFileText(labels, assembly.dataAreas, header, "the source");
}

ExitStatus assembleAndWrite(Platform &platform, const AssemblerSettings &settings,
                            const std::string &outputName, const std::string &listingName,
                            std::pmr::memory_resource &memory);

} // namespace

// prog.s with a ".bin" extension gives prog_as.bin, and lib/prog.s gives lib/prog_as.bin beside
// the source.
std::string defaultAssemblerOutputName(std::string_view sourceName, const ImageFormat &output) {
  std::string name(stemOf(sourceName));
  name += "_as";
  name += output.outputExtension;
  return name;
}

std::string assemblerListingName(std::string_view sourceName) {
  std::string name(stemOf(sourceName));
  name += "_as.prn";
  return name;
}

std::string assemblerSymbolFileName(std::string_view sourceName) {
  std::string name(stemOf(sourceName));
  name += "_as.sym";
  return name;
}

std::string_view assemblerUsageText() {
  return "Usage: sc61860as SOURCE [OPTION]...\n"
         "Assembles SOURCE (the disassembler's .s dialect) into a memory image.\n"
         "Options, written all lower or all upper case:\n"
         "  /b            raw binary (the default; .bin)\n"
         "  /hex          Intel HEX (.ihx)\n"
         "  /pj           PJ HEX (.hex)\n"
         "  /p            PBF (.pbf)\n"
         "  /bas          BASIC DATA program (.bas)\n"
         "  /db           assembler DB source (.s)\n"
         "  /wav [R [B]]  cassette audio (.wav) at R Hz (8000-96000, default 44100), B bits\n"
         "                (8 or 16, default 16)\n"
         "  /pc MODEL     the model /wav writes for (default 1350), as for sc61860dis\n"
         "  /loader       BASIC loader program that POKEs the bytes (.bas)\n"
         "  /o, -o NAME   write the output to NAME (also --output NAME); - is standard output,\n"
         "                and the messages then go to standard error\n"
         "  -q, --quiet   no messages on standard output; reasons on standard error stay\n"
         "  /l            also write a listing (address, bytes, source line)\n"
         "  --line-numbers  the listing, with each line's number in its file\n"
         "  --map         the listing, ending with the names sorted by name and by value\n"
         "  /sym, --sym   also write the global names and the areas of DB, DW, DS and INCBIN\n"
         "                bytes as NAME_as.sym, a symbol file for sc61860dis --symbols\n"
         "  -D NAME[=VALUE], --define NAME[=VALUE]   define NAME (as by EQU; 1 without VALUE)\n"
         "  -I DIR, --include-dir DIR   search DIR for INCLUDE, INCBIN and BASE files (after\n"
         "                the naming file's own folder)\n"
         "  -M FILE, --deps FILE   write a make rule to FILE: the output depends on the\n"
         "                source and every INCLUDE, INCBIN and BASE file read\n"
         "  -Wunused-label  also warn of labels that no operand names\n"
         "  -Werror       warnings count as errors: nothing is written\n"

         "  -h, --help    this text;  --version  the banner\n"
         "The output is named after SOURCE with \"_as\" and the format's extension (prog.s gives\n"
         "prog_as.bin), the listing with \"_as.prn\"; neither can replace the image that prog.s\n"
         "was disassembled from. A SOURCE of - is read from standard input (a pipe too), and\n"
         "its outputs are named stdin_as.*. ORG gives the load address, START the execute "
         "address.\n"
         "A replaced output of other content is kept as NAME~; no output replaces a file the\n"
         "run reads or has written.\n"
         "Exit status: 0 written, 1 errors (nothing written), 2 output not written.\n";
}

ExitStatus runAssembler(const std::vector<std::string> &args, Platform &platform) {
  // The run's tables take their memory from this arena; it outlives them.
  HugePageArena arena;
  // All of the run's tables are freed together when the arena goes out of scope after the run
  // returns.
  return runAssembler(args, platform, arena);
}

ExitStatus runAssembler(const std::vector<std::string> &args, Platform &platform,
                        std::pmr::memory_resource &memory) {
  platform.beginRun();
  std::string banner = assemblerTitle;
  banner += bannerRevision;
  banner += '\n';

  // The name, console route and standard-stream names are reset on each run, so a platform used
  // for several runs starts each one the same way.
  platform.setProgramName("sc61860as");
  platform.setConsoleRoute(ConsoleRoute::standardOutput);
  platform.writeStandardOutputAs({});
  platform.readStandardInputAs({});
  AssemblerSettings settings;
  std::string reason;
  const Verdict verdict = parseArguments(args, settings, reason);
  // Routes change only for a command line that will run; help, version and rejections keep the
  // standard-output route.
  if (verdict == Verdict::run) {
    // With the output on standard output, the messages go to standard error.
    if (settings.outputName == "-") {
      platform.writeStandardOutputAs("-");
      platform.setConsoleRoute(ConsoleRoute::standardError);
    }
    // Quiet is set last, so with "-o - -q" it replaces the standard-error route.
    if (settings.quiet) platform.setConsoleRoute(ConsoleRoute::quiet);
    if (settings.sourceName == "-") platform.readStandardInputAs("-");
  }
  switch (verdict) {
  case Verdict::help:
    platform.console(banner);
    platform.console(assemblerUsageText());
    return ExitStatus::success;
  case Verdict::version:
    platform.console(banner);
    return ExitStatus::success;
  // A rejection prints the banner and "Invalid Parameters." on the console, then the reason and
  // the usage text through the error channels, and fails.
  case Verdict::rejected:
    platform.console(banner);
    platform.console(invalidParameters);
    platform.reportProblem(reason);
    platform.errorConsole(assemblerUsageText());
    return ExitStatus::failed;
  case Verdict::run:
    break;
  }
  // From here on, the banner is the first console line of every run.
  platform.console(banner);

  const std::string outputName =
      settings.outputName.empty()
          ? defaultAssemblerOutputName(settings.sourceName, *settings.output)
          : settings.outputName;
  const std::string listingName = assemblerListingName(settings.sourceName);
  // A source of "-" may also have "-" as output; otherwise the output must differ from the source
  // and, with a listing, from the listing: "prog.s /l /o prog_as.prn" is refused.
  if ((outputName == settings.sourceName && outputName != "-") ||
      (settings.listing && listingName == outputName)) {
    platform.console("Invalid Output File Name.\n");
    platform.reportFailure(outputName, outputName == settings.sourceName
                                           ? "is the source file"
                                           : "is also the name of the listing");
    return ExitStatus::failed;
  }
  // The symbol file shares the listing's stem but ends in "_as.sym", so the two never clash; only
  // the output and the dependency file are compared with it.
  const std::string symbolName = assemblerSymbolFileName(settings.sourceName);
  if (settings.symbolFile && (symbolName == outputName || symbolName == settings.dependencyFile)) {
    platform.console("Invalid Output File Name.\n");
    platform.reportFailure(symbolName, symbolName == outputName
                                           ? "is also the name of the output"
                                           : "is also the name of the dependency file");
    return ExitStatus::failed;
  }
  // A clash between the dependency file and the symbol file was already refused above when /sym is
  // on.
  if (const std::string &deps = settings.dependencyFile;
      !deps.empty() && (deps == settings.sourceName || deps == outputName ||
                        (settings.listing && deps == listingName))) {
    platform.console("Invalid Output File Name.\n");
    platform.reportFailure(deps, deps == settings.sourceName ? "is the source file"
                                 : deps == outputName        ? "is also the name of the output"
                                                             : "is also the name of the listing");
    return ExitStatus::failed;
  }

  // An allocation failure anywhere in assembling or writing ends the run here; temporaries are
  // removed so no unfinished file stays.
  try {
    return assembleAndWrite(platform, settings, outputName, listingName, memory);
  } catch (const std::bad_alloc &) {
    platform.removeTemporaries();
    platform.console("Out of memory.\n");
    platform.reportProblem("out of memory; the run stopped and wrote no unfinished file");
    return ExitStatus::notWritten;
  }
}

namespace {

ExitStatus assembleAndWrite(Platform &platform, const AssemblerSettings &settings,
                            const std::string &outputName, const std::string &listingName,
                            std::pmr::memory_resource &memory) {
  // files is local, so its remembered read failure belongs to this one assembly.
  PlatformFiles files(platform);
  Assembly assembly =
      assemble(settings.sourceName, files, memory, settings.listing, settings.source);
  // Messages go to the error console even when the assembly succeeded, so warnings appear before
  // any file is written.
  for (const std::string &message : assembly.messages)
    platform.errorConsole(message);
  if (!assembly.ok()) {
    // One error gives "1 error; nothing written."; a count above maxReportedErrors also says how
    // many were shown.
    std::string summary = std::to_string(assembly.errorCount);
    summary += assembly.errorCount == 1 ? " error" : " errors";
    if (assembly.errorCount > maxReportedErrors)
      summary += " (the first " + std::to_string(maxReportedErrors) + " shown)";
    summary += "; nothing written.\n";
    platform.errorConsole(summary);
    return ExitStatus::failed;
  }

  // The rule is made before anything is written: a name it cannot hold leaves no output at all.
  std::optional<std::string> rule;
  if (!settings.dependencyFile.empty()) {
    rule = dependencyRule(outputName, assembly);
    if (!rule) {
      platform.console("Invalid Output File Name.\n");
      platform.reportFailure(settings.dependencyFile,
                             "a file name of the rule holds a line break, which make cannot read");
      return ExitStatus::failed;
    }
  }
  // Each later file is written only after every earlier one succeeded; the first failure stops the
  // chain and becomes the run's status, while files already written stay.
  ExitStatus status = writeOutput(platform, settings, assembly.image, outputName);
  if (status == ExitStatus::success && settings.listing)
    status = writeListingFile(platform, assembly, settings, listingName);
  if (status == ExitStatus::success && settings.symbolFile)
    status =
        writeTextFile(platform, assemblerSymbolFileName(settings.sourceName),
                      symbolText(assembly, settings.sourceName, memory), "Symbol File Created.\n");
  if (status == ExitStatus::success && rule)
    status = writeTextFile(platform, settings.dependencyFile, *rule, "Dependency File Created.\n");
  return status;
}

} // namespace
