/*
 * Turns the disassembler's argument vector into a CommandLine (a verdict, a console message, a
 * reason and the RunSettings) and runs the tool from it. parseCommandLine checks the argument
 * count, help and version, and the length of the source name first, then walks the remaining
 * arguments left to right. Each argument is tried in a fixed order: output-name options, the quiet
 * and no-symbols switches, the output formats from the format table, and then the fixed option
 * table. runTool routes console output by the parsed settings before it prints the banner, prints
 * the usage on rejection or help, and runs the disassembly inside a HugePageArena.
 */
#include "app/command_line.h"

#include <array>
#include <new>

#include "app/disassembly_run.h"
#include "app/tape_options.h"
#include "platform/huge_page_arena.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "symbols/terms.h"

namespace {

// Only these short messages go to the console; the detailed reason of a rejection is reported
// separately through reportProblem.
constexpr std::string_view invalidParameters = "Invalid Parameters.\n";
constexpr std::string_view invalidSourceName = "Invalid Source File Name.\n";

/// The options that are no output format; those come from the format table.
enum class Option : std::uint8_t {
  adr,
  nc,
  ac,
  lo,
  s,
  d,
  ntab,
  c,
  img,
  f,
  sym,
  xref,
  pc,
  tape,
  html,
  art,
};

// One table entry: both accepted spellings of an option and the option they stand for.
struct OptionForm {
  std::string_view lower;
  std::string_view upper;
  Option option;
};

// Only the all-lower and the all-upper spelling exist; "/Hex" is no option.
// clang-format off
constexpr std::array<OptionForm, 16> optionForms{{
    {"/adr",  "/ADR",  Option::adr},
    {"/nc",   "/NC",   Option::nc},
    {"/ac",   "/AC",   Option::ac},
    {"/lo",   "/LO",   Option::lo},
    {"/s",    "/S",    Option::s},
    {"/d",    "/D",    Option::d},
    {"/ntab", "/NTAB", Option::ntab},
    {"/c",    "/C",    Option::c},
    {"/img",  "/IMG",  Option::img},
    {"/f",    "/F",    Option::f},
    {"/sym",  "/SYM",  Option::sym},
    {"/xref", "/XREF", Option::xref},
    {"/pc",   "/PC",   Option::pc},
    {"/tape", "/TAPE", Option::tape},
    {"/html", "/HTML", Option::html},
    {"/art",  "/ART",  Option::art},
}};
// clang-format on

std::optional<Option> optionFor(std::string_view argument) {
  // The comparison is exact, so a mixed-case spelling such as "/Adr" matches no entry and yields
  // nullopt.
  for (const OptionForm &form : optionForms) {
    if (argument == form.lower || argument == form.upper) return form.option;
  }
  return std::nullopt;
}

// message is what the console shows, and reason is the one-line explanation that runTool passes to
// reportProblem.
CommandLine rejected(std::string_view message, std::string reason) {
  CommandLine result;
  result.verdict = CommandLineVerdict::rejected;
  result.message = message;
  result.reason = std::move(reason);
  return result;
}

// Only ASCII A to Z change; every other byte, including bytes above 0x7F, is copied unchanged.
std::string lowerCopy(std::string_view text) {
  std::string copy(text);
  for (char &c : copy) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return copy;
}

std::string upperCopy(std::string_view text) {
  std::string copy(text);
  for (char &c : copy) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return copy;
}

// Shared with the reason given for a bad value; the usage text spells the same forms out on its
// own.
constexpr std::string_view valueForms =
    "decimal, $hex, &hex, 0xhex, &Bbinary, \"c\" or \"cc\", at most $FFFF";

/// Why an argument that is no option was rejected. afterValues is the option ("/adr", "/bmp",
/// "/mono") whose values it follows, if any.
std::string reasonFor(std::string_view argument, std::string_view afterValues) {
  // The lowered argument is compared with the lower forms so that a wrong-case spelling of a real
  // option gets its own reason instead of "Unknown option".
  const std::string lower = lowerCopy(argument);
  const auto mixedCase = [&](std::string_view lowerForm, std::string_view upperForm) {
    return "Option " + quotedArgument(argument) +
           " is written in mixed case: options are all lower or " + "all upper case (" +
           std::string(lowerForm) + " or " + std::string(upperForm) + ").";
  };
  // Only formats that can be written and have an option name count, so "/HeX" lowers to "/hex" and
  // is reported as mixed case with the choice "/hex or /HEX".
  for (const ImageFormat &format : imageFormats()) {
    if (format.write == nullptr || format.option.empty()) continue;
    const std::string form = "/" + std::string(format.option);
    if (lower == form) return mixedCase(form, upperCopy(form));
  }
  for (const OptionForm &form : optionForms) {
    if (lower == form.lower) return mixedCase(form.lower, form.upper);
  }
  // Only an argument that does not start with '/' is blamed on the preceding values. For example,
  // "/adr 4000 zz" stops the /adr values at "zz" and gives: Invalid value "zz" after /adr.
  if (!afterValues.empty() && !argument.starts_with('/')) {
    return "Invalid value " + quotedArgument(argument) + " after " + std::string(afterValues) +
           ": values are " + std::string(valueForms) + ".";
  }
  // Anything else, including a slash argument right after values, is reported as an unknown
  // option.
  return "Unknown option " + quotedArgument(argument) + ".";
}

} // namespace

/// An argument as it is quoted in a reason: control characters become "?" so the reason stays
/// one line, and a very long argument is cut.
std::string quotedArgument(std::string_view argument) {
  // At most 40 characters are shown. A 50-character argument shows its first 40 characters
  // followed by "...".
  constexpr std::size_t shown = 40;
  std::string text = "\"";
  for (std::size_t i = 0; i < argument.size() && i < shown; ++i) {
    // The cast keeps bytes above 0x7F from comparing as negative, so they pass through unchanged;
    // only C0 controls and DEL become '?'.
    const auto c = static_cast<unsigned char>(argument[i]);
    text += c < 0x20 || c == 0x7F ? '?' : argument[i];
  }
  if (argument.size() > shown) text += "...";
  return text + "\"";
}

std::optional<std::uint32_t> parseValueText(std::string_view text) {
  std::string value(text);
  // The "0x" prefix is rewritten in place to "$0", which keeps the length, so "0x4000" becomes
  // "$04000" and parseTerm reads it as hex.
  if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    value[0] = '$';
    value[1] = '0';
  }
  const TermResult term = parseTerm(value);
  // Any status other than ok means the text is not a value; the caller then treats the argument as
  // something else.
  if (term.status != Message::ok) return std::nullopt;
  return term.value;
}

CommandLine parseCommandLine(const std::vector<std::string> &args) {
  // args includes the tool name, so both counts in the reason are one less than the vector sizes.
  if (args.size() > maxArgumentCount) {
    return rejected(invalidParameters, "Too many arguments: " + std::to_string(args.size() - 1) +
                                           " given, at most " +
                                           std::to_string(maxArgumentCount - 1) + ".");
  }
  if (args.size() < 2) return rejected(invalidSourceName, "No source file given.");
  // Help and version are recognised only as the sole argument; with more arguments, args[1] is
  // always taken as the source name.
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h"))
    return {CommandLineVerdict::help, {}, {}, {}};
  if (args.size() == 2 && args[1] == "--version") return {CommandLineVerdict::version, {}, {}, {}};
  // A longer name would have to be cut, and a cut name may open a different file.
  if (args[1].size() > maxSourceNameLength) {
    return rejected(invalidSourceName, "Source file name longer than " +
                                           std::to_string(maxSourceNameLength) + " characters.");
  }

  CommandLine result;
  RunSettings &settings = result.settings;
  settings.sourceName = args[1];

  // Index 0 is the tool and index 1 the source, so options start at 2.
  std::size_t next = 2;
  // The option whose values the next argument follows, while it may still be one of them.
  std::string_view afterValues;
  while (next < args.size()) {
    const std::string &argument = args[next];
    // Options with a name after them, and the long forms.
    if (argument == "/o" || argument == "/O" || argument == "-o" || argument == "--output" ||
        argument == "--symbols") {
      // A missing name (the option is last) and an empty name are both rejected.
      if (next + 1 >= args.size() || args[next + 1].empty())
        return rejected(invalidParameters,
                        "Option " + quotedArgument(argument) + " needs a file name after it.");
      (argument == "--symbols" ? settings.symbolFile : settings.outputName) = args[next + 1];
      next += 2;
      // Clearing afterValues makes a following bad argument report as an unknown option instead of
      // an invalid value.
      afterValues = {};
      continue;
    }
    if (argument == "-q" || argument == "--quiet" || argument == "--no-symbols") {
      if (argument == "--no-symbols")
        settings.symbolFile.clear();
      else
        settings.quiet = true;
      ++next;
      afterValues = {};
      continue;
    }
    // Formats are tried before the fixed table, so a name that appears in both is read as a
    // format. A later format replaces an earlier one.
    if (const ImageFormat *format = formatForOption(argument)) {
      const std::string_view written = args[next];
      afterValues = {};
      ++next;
      settings.conversion = format;
      // The address is optional: a following argument that is no number stays an option.
      if (format->drawAddress && next < args.size()) {
        const std::optional<std::uint32_t> value = parseValueText(args[next]);
        // When the next argument is no number, the address becomes 0 and the argument stays for
        // the next pass. In "/bmp zz", "zz" is then rejected as an invalid value after /bmp.
        settings.bitmapAddress = value.value_or(0);
        if (value)
          ++next;
        else
          afterValues = written;
      }
      if (format->takesRate) {
        // takeWavValues advances next past the values it takes, and a non-empty result is the
        // reason for rejecting the line.
        std::string reason = takeWavValues(args, next, settings.tape);
        if (!reason.empty()) return rejected(invalidParameters, std::move(reason));
      }
      continue;
    }
    const std::optional<Option> option = optionFor(args[next]);
    if (!option) return rejected(invalidParameters, reasonFor(args[next], afterValues));
    const std::string_view written = args[next];
    afterValues = {};
    ++next;
    switch (*option) {
    case Option::adr:
      // The argument limit keeps the list within its six slots; the bound guards it anyway.
      while (next < args.size() && settings.addressCount < settings.addresses.size()) {
        const std::optional<std::uint32_t> value = parseValueText(args[next]);
        if (!value) break;
        settings.addresses[settings.addressCount++] = *value;
        ++next;
      }
      // Set after the loop so that the argument that stopped it, if it is not a slash option, is
      // reported as a bad /adr value.
      afterValues = written;
      break;
    // The switches below only set a field, so repeating one changes nothing; /nc and /ac write the
    // same field, and the later one wins.
    case Option::nc:
      settings.sourceMode = SourceMode::plain;
      break;
    case Option::ac:
      settings.sourceMode = SourceMode::addressed;
      break;
    case Option::lo:
      settings.labelOffsets = true;
      break;
    case Option::s:
      settings.startAtExecute = true;
      break;
    case Option::d:
      settings.detectData = true;
      break;
    case Option::ntab:
      settings.useTabs = false;
      break;
    case Option::c:
      settings.explain = true;
      break;
    case Option::img:
      settings.imageFiles = true;
      break;
    case Option::f:
      settings.traceFlow = true;
      break;
    case Option::sym:
      settings.writeSymbols = true;
      break;
    case Option::xref:
      settings.crossReference = true;
      break;
    case Option::pc: {
      // Works like takeWavValues: it advances next over the model and returns a reason on failure.
      std::string reason = takeTapeModel(args, next, settings.tape);
      if (!reason.empty()) return rejected(invalidParameters, std::move(reason));
      break;
    }
    case Option::tape:
      // Unlike /o, an empty string is accepted here as the tape name.
      if (next >= args.size())
        return rejected(invalidParameters, "/tape needs the name of a file on the tape.");
      settings.tapeName = args[next++];
      break;
    case Option::html:
      settings.htmlPage = true;
      break;
    case Option::art:
      settings.textArt = true;
      break;
    }
  }
  return result;
}

std::string_view usageText() {
  return "Usage: sc61860dis SOURCE [OPTION [VALUE]]...\n"
         "       sc61860dis -h | --help | --version\n"
         "Options, written all lower or all upper case:\n"
         "  /adr A [B]    load address A, execute address B (A is the execute address of HEX "
         "input)\n"
         "  /b            convert to raw binary (.bin)\n"
         "  /bmp [A]      convert to a 1-bit bitmap (.bmp), drawn from address A\n"
         "  /mono [A]     convert to a 1-bit bitmap with a monochrome colour entry (.bmp)\n"
         "  /db           convert to assembler DB source (.lst, or .s with /nc or /ac)\n"
         "  /p            convert to PBF (.pbf)\n"
         "  /bas          convert to a BASIC DATA program (.bas)\n"
         "  /pj           convert to PJ HEX (.hex)\n"
         "  /hex          convert to Intel HEX (.ihx)\n"
         "  /wav [R [B]]  convert to cassette audio (.wav) at R Hz (8000-96000, default 44100)\n"
         "                and B bits (8 or 16, default 16)\n"
         "  /pc MODEL     the model /wav writes for (default 1350); by group:\n"
         "                old 1245 1250 1251 1255; new 1260 1261 1262 1350 1401 1402 1403\n"
         "                1421 1425 1445 1450 1460; extended 1280 1360 1475\n"
         "  /loader       convert to a BASIC loader program that POKEs the bytes (.bas)\n"
         "  /tape NAME    load the machine code file NAME from a .wav recording\n"
         "  /nc           disassemble to assembler source (.s) instead of a listing (.lst)\n"
         "  /ac           disassemble to assembler source with address comments (.s)\n"
         "  /lo           write labels inside instructions as base label + offset\n"
         "  /s            start decoding at the execute address\n"
         "  /d            end a pass at three zero bytes; labelled operands become data\n"
         "  /ntab         lay lines out with spaces instead of tabs\n"
         "  /c            describe every instruction in a comment\n"
         "  /img          write declared image areas as bitmap files\n"
         "  /f            trace the code from the execute address (else the start) and from the\n"
         "                third to sixth /adr values; bytes no path reaches become data areas\n"
         "  /sym          also write the labels and data areas of the run as NAME.sym, a\n"
         "                symbol file to edit and use as symbol.h (or INCLUDE)\n"
         "  /xref         cross-reference: the listing ends with the references of each label;\n"
         "                source output comments each label definition with them\n"
         "  /html         write NAME.html instead: the listing (or with /nc, /ac the source) as\n"
         "                one page with links, uses, pictures of bit areas and a memory map\n"
         "  /art          draw each bit area as comment lines of # and . above its bytes\n"
         "  -o, /o NAME   name the output (listing, source or conversion); - is standard output,\n"
         "                and the messages then go to standard error (also --output NAME)\n"
         "  --symbols NAME  read the symbol file NAME instead of symbol.h\n"
         "  --no-symbols  read no symbol file\n"
         "  -q, --quiet   no messages on standard output; reasons on standard error stay\n"
         "Values: decimal, $hex, &hex, 0xhex, &Bbinary, \"c\" or \"cc\"; at most $FFFF\n"
         "In a shell, quote a value with $, & or \" ('$4000', '&4000', '\"A\"'), or write "
         "0x4000.\n"
         "Input formats by extension:\n"
         "  .bin, other   raw binary at the /adr address\n"
         "  .pbf          PBF\n"
         "  .bas          BASIC DATA program (at /adr, or where its header says) or POKE "
         "loader\n"
         "  .hex, .dmp    PJ HEX dump, or Intel HEX when the file starts with ':'\n"
         "  .ihx          Intel HEX\n"
         "  .txt          text hex dump at the /adr address, or xxd, hexdump -C, od -A x -t x1z\n"
         "                or \"ADDR: bytes\" dump at its own address\n"
         "  .wav          cassette recording: the first machine code file on it\n"
         "  .bmp          1-bit bitmap\n"
         "A disassembly reads names and data areas from symbol.h in the working directory.\n"
         "A replaced output of other content is kept as NAME~.\n"
         "Example: sc61860dis prog.bin /adr 0x4000 0x4000 /nc\n";
}

ExitStatus runTool(const std::vector<std::string> &args, Platform &platform) {
  platform.beginRun();
  platform.setProgramName("sc61860dis");
  // The route and the standard-output name are set to their defaults before parsing, so only this
  // run's settings change them.
  platform.setConsoleRoute(ConsoleRoute::standardOutput);
  platform.writeStandardOutputAs({});
  const CommandLine commandLine = parseCommandLine(args);
  // Rejected, help and version runs keep the standard-output route, so their messages always reach
  // standard output.
  if (commandLine.verdict == CommandLineVerdict::run) {
    const RunSettings &settings = commandLine.settings;
    // With the output on standard output, the messages go to standard error.
    if (settings.outputName == "-") {
      platform.writeStandardOutputAs("-");
      platform.setConsoleRoute(ConsoleRoute::standardError);
    }
    // Checked after the "-" case so that quiet overrides the standard-error route.
    if (settings.quiet) platform.setConsoleRoute(ConsoleRoute::quiet);
  }
  // Printed after routing: with "-o -" the banner goes to standard error and stays out of the
  // output, and with -q it is not shown.
  platform.console(std::string(bannerTitle) + bannerRevision + "\n");

  switch (commandLine.verdict) {
  case CommandLineVerdict::rejected:
    // Three outputs in order: the short message on the console, the reason as a problem report,
    // and the usage text on the error console.
    platform.console(commandLine.message);
    platform.reportProblem(commandLine.reason);
    platform.errorConsole(usageText());
    return ExitStatus::failed;
  case CommandLineVerdict::help:
    platform.console(usageText());
    return ExitStatus::success;
  case CommandLineVerdict::version:
    // Version output is just the banner, which was already written above.
    return ExitStatus::success;
  case CommandLineVerdict::run:
    break;
  }
  try {
    // The run's tables take their memory from this arena; it outlives them.
    HugePageArena arena;
    // The status is taken out of the result before the arena is destroyed at the end of the try
    // block.
    return runDisassembly(platform, commandLine.settings, arena).status;
  } catch (const std::bad_alloc &) {
    // The streams of unfinished outputs are gone with the stack; their files with them.
    platform.removeTemporaries();
    platform.console("Out of memory.\n");
    platform.reportProblem("out of memory; the run stopped and wrote no unfinished file");
    // An allocation failure becomes notWritten, the same status as an output that could not be
    // written, not failed.
    return ExitStatus::notWritten;
  }
}
