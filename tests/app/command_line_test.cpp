/*
 * Tests command line handling. Accepted argument lists go through parseCommandLine alone and are
 * compared field by field with a flat expected record. Rejected lists go through runTool on an
 * in-memory platform, where the test checks standard output, standard error, the exit status and
 * that no file was added. Further tests cover help and version output, the usage text's layout and
 * example, and the "0x" value form of parseValueText.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "platform/memory_platform.h"

namespace {

// runTool prints this first on standard output, ahead of any message, help text or nothing else at
// all.
constexpr const char *banner = "SC61860 DISASSEMBLER Rev 0.15a\n";

// Cases list only the arguments after the tool name; this puts the name in front, where
// parseCommandLine and runTool expect it.
std::vector<std::string> argv(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "sc61860dis");
  return rest;
}

/// The option values as one flat record, with the defaults of RunSettings, so that a case names
/// only the fields it sets.
struct ExpectedSettings {
  std::string sourceName;
  // An empty name stands for "no conversion", matching the null conversion pointer that
  // expectSameSettings maps to "".
  std::string_view conversion = "";
  std::uint32_t bitmapAddress = 0;
  std::array<std::uint32_t, 6> addresses{};
  std::uint32_t addressCount = 0;
  SourceMode sourceMode = SourceMode::listing;
  bool labelOffsets = false;
  bool startAtExecute = false;
  bool detectData = false;
  bool useTabs = true;
  bool explain = false;
  bool imageFiles = false;
  bool traceFlow = false;
  bool writeSymbols = false;
  bool crossReference = false;
};

/// The settings an accepted command line must produce; unlisted fields keep their defaults.
struct AcceptedCase {
  std::vector<std::string> args; // after the tool name
  ExpectedSettings expected;
};

// A null conversion is compared as "", so a case that names no conversion expects none to be
// chosen.
void expectSameSettings(const ExpectedSettings &want, const RunSettings &got) {
  EXPECT_EQ(got.sourceName, want.sourceName);
  EXPECT_EQ(got.conversion == nullptr ? "" : got.conversion->name, want.conversion);
  EXPECT_EQ(got.bitmapAddress, want.bitmapAddress);
  EXPECT_EQ(got.addressCount, want.addressCount);
  EXPECT_EQ(got.addresses, want.addresses);
  EXPECT_EQ(got.sourceMode, want.sourceMode);
  EXPECT_EQ(got.labelOffsets, want.labelOffsets);
  EXPECT_EQ(got.startAtExecute, want.startAtExecute);
  EXPECT_EQ(got.detectData, want.detectData);
  EXPECT_EQ(got.useTabs, want.useTabs);
  EXPECT_EQ(got.explain, want.explain);
  EXPECT_EQ(got.imageFiles, want.imageFiles);
  EXPECT_EQ(got.traceFlow, want.traceFlow);
}

TEST(CommandLine, AcceptedArgumentsGiveTheirSettings) {
  // At 255 characters the name is still accepted; the rejected table shows that 256 is refused.
  const std::string longest(255, 'n');
  // The cases show the parsing rules. The first argument is always the source name, even "/b" or
  // "--help". A later conversion option replaces an earlier one. A value right after /bmp or /mono
  // sets bitmapAddress; for example "/BMP", "/mono", "$10" gives conversion mono with address
  // 0x10. /adr collects up to six values across repeats, so "/adr 1 /adr 2" gives {1, 2}.
  const std::vector<AcceptedCase> cases = {
      {{"prog.bin"}, {.sourceName = "prog.bin"}},
      {{"/b"}, {.sourceName = "/b"}}, // the first argument is always the name
      {{"p", "/hex"}, {.sourceName = "p", .conversion = "intelhex"}},
      {{"p", "/HEX"}, {.sourceName = "p", .conversion = "intelhex"}},
      {{"p", "/pj"}, {.sourceName = "p", .conversion = "pjhex"}},
      {{"p", "/PJ"}, {.sourceName = "p", .conversion = "pjhex"}},
      {{"p", "/db"}, {.sourceName = "p", .conversion = "db"}},
      {{"p", "/DB"}, {.sourceName = "p", .conversion = "db"}},
      {{"p", "/bas"}, {.sourceName = "p", .conversion = "basic"}},
      {{"p", "/BAS"}, {.sourceName = "p", .conversion = "basic"}},
      {{"p", "/p"}, {.sourceName = "p", .conversion = "pbf"}},
      {{"p", "/P"}, {.sourceName = "p", .conversion = "pbf"}},
      {{"p", "/b"}, {.sourceName = "p", .conversion = "raw"}},
      {{"p", "/B"}, {.sourceName = "p", .conversion = "raw"}},
      {{"p", "/b", "/db"}, {.sourceName = "p", .conversion = "db"}},
      {{"p", "/mono"}, {.sourceName = "p", .conversion = "mono"}},
      {{"p", "/MONO"}, {.sourceName = "p", .conversion = "mono"}},
      {{"p", "/bmp"}, {.sourceName = "p", .conversion = "bitmap"}},
      {{"p", "/mono", "/bmp"}, {.sourceName = "p", .conversion = "bitmap"}},
      {{"p", "/BMP", "/mono", "$10"},
       {.sourceName = "p", .conversion = "mono", .bitmapAddress = 0x10}},
      {{"p", "/bmp", "0x4000"},
       {.sourceName = "p", .conversion = "bitmap", .bitmapAddress = 0x4000}},
      // A following non-number clears the address and is read as the next option.
      {{"p", "/bmp", "12", "/bmp", "/nc"},
       {.sourceName = "p", .conversion = "bitmap", .sourceMode = SourceMode::plain}},
      // With nothing after it, the address given earlier stays.
      {{"p", "/bmp", "12", "/bmp"},
       {.sourceName = "p", .conversion = "bitmap", .bitmapAddress = 12}},
      {{"p", "/adr", "0x4000", "$4010", "/s"},
       {.sourceName = "p",
        .addresses = {0x4000, 0x4010},
        .addressCount = 2,
        .startAtExecute = true}},
      {{"p", "/ADR", "0X1a", "&B101", "&1F", "\"A\"", "\"AB\"", "007"},
       {.sourceName = "p", .addresses = {0x1A, 5, 0x1F, 65, 16706, 7}, .addressCount = 6}},
      {{"p", "/adr", "1", "/adr", "2"},
       {.sourceName = "p", .addresses = {1, 2}, .addressCount = 2}},
      {{"p", "/adr"}, {.sourceName = "p"}},
      {{"p", "/adr", "$FFFF"}, {.sourceName = "p", .addresses = {0xFFFF}, .addressCount = 1}},
      {{"p", "/nc"}, {.sourceName = "p", .sourceMode = SourceMode::plain}},
      {{"p", "/NC", "/AC"}, {.sourceName = "p", .sourceMode = SourceMode::addressed}},
      {{"p", "/ac", "/nc"}, {.sourceName = "p", .sourceMode = SourceMode::plain}},
      {{"p", "/lo", "/LO"}, {.sourceName = "p", .labelOffsets = true}},
      {{"p", "/s"}, {.sourceName = "p", .startAtExecute = true}},
      {{"p", "/S"}, {.sourceName = "p", .startAtExecute = true}},
      {{"p", "/d"}, {.sourceName = "p", .detectData = true}},
      {{"p", "/D"}, {.sourceName = "p", .detectData = true}},
      {{"p", "/ntab"}, {.sourceName = "p", .useTabs = false}},
      {{"p", "/NTAB"}, {.sourceName = "p", .useTabs = false}},
      {{"p", "/c"}, {.sourceName = "p", .explain = true}},
      {{"p", "/C"}, {.sourceName = "p", .explain = true}},
      {{"p", "/img"}, {.sourceName = "p", .imageFiles = true}},
      {{"p", "/IMG"}, {.sourceName = "p", .imageFiles = true}},
      {{"p", "/f"}, {.sourceName = "p", .traceFlow = true}},
      {{"p", "/F"}, {.sourceName = "p", .traceFlow = true}},
      {{"p", "/sym"}, {.sourceName = "p", .writeSymbols = true}},
      {{"p", "/SYM"}, {.sourceName = "p", .writeSymbols = true}},
      {{"p", "/xref"}, {.sourceName = "p", .crossReference = true}},
      {{"p", "/XREF"}, {.sourceName = "p", .crossReference = true}},
      // The three opt-in switches combine with each other and with /adr.
      {{"p", "/adr", "0x4000", "0x4000", "/f", "/sym", "/xref"},
       {.sourceName = "p",
        .addresses = {0x4000, 0x4000},
        .addressCount = 2,
        .traceFlow = true,
        .writeSymbols = true,
        .crossReference = true}},
      // Further entry points for "/f" are /adr values three to five within the argument limit.
      {{"p", "/adr", "0", "0", "$10", "$20", "$30", "/f"},
       {.sourceName = "p",
        .addresses = {0, 0, 0x10, 0x20, 0x30},
        .addressCount = 5,
        .traceFlow = true}},
      {{"p", "/db", "/nc", "/lo", "/s", "/d", "/ntab", "/c"},
       {.sourceName = "p",
        .conversion = "db",
        .sourceMode = SourceMode::plain,
        .labelOffsets = true,
        .startAtExecute = true,
        .detectData = true,
        .useTabs = false,
        .explain = true}},
      {{longest}, {.sourceName = longest}},
      {{"--help", "/b"}, {.sourceName = "--help", .conversion = "raw"}},
      {{"-h", "/b"}, {.sourceName = "-h", .conversion = "raw"}},
      {{"./--version"}, {.sourceName = "./--version"}},
  };
  // SCOPED_TRACE prints the argument list with any failure. A rejected verdict ends the whole test
  // at that case, because ASSERT_EQ returns from the test body.
  for (const AcceptedCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine result = parseCommandLine(argv(c.args));
    ASSERT_EQ(result.verdict, CommandLineVerdict::run);
    expectSameSettings(c.expected, result.settings);
  }
}

// message is what runTool prints on standard output after the banner; it is either the parameter
// error or the source-name error.
struct RejectedCase {
  std::vector<std::string> args; // after the tool name
  std::string message;
  std::string reason; ///< the line on standard error before the usage summary
};

// Each case gets a fresh platform holding a one-byte file "p", so that any failure comes from the
// arguments and not from a missing source. Standard error must hold the tool name, the reason and
// then the full usage text.
TEST(CommandLine, RejectedArgumentsPrintTheirMessageAndReasonAndExitWithOne) {
  const std::string params = "Invalid Parameters.\n";
  const std::string source = "Invalid Source File Name.\n";
  // Appended to every "Invalid value" reason, so that one shared suffix lists all the number forms
  // accepted after /adr, /bmp and /mono.
  const std::string forms =
      ": values are decimal, $hex, &hex, 0xhex, &Bbinary, \"c\" or \"cc\", at most $FFFF.";
  // Only a missing name or a name that is too long gives the source-name message; every other
  // rejection gives the parameter message.
  const std::vector<RejectedCase> cases = {
      {{}, source, "No source file given."},
      {{std::string(256, 'n')}, source, "Source file name longer than 255 characters."},
      {{"p", "/Hex"},
       params,
       "Option \"/Hex\" is written in mixed case: options are all lower or all upper case "
       "(/hex or /HEX)."},
      {{"p", "/b", "/Ntab"},
       params,
       "Option \"/Ntab\" is written in mixed case: options are all lower or all upper case "
       "(/ntab or /NTAB)."},
      {{"p", "/x"}, params, "Unknown option \"/x\"."},
      {{"p", "hex"}, params, "Unknown option \"hex\"."},
      {{"p", "/b "}, params, "Unknown option \"/b \"."},
      {{"p", "/adr", "65536"}, params, "Invalid value \"65536\" after /adr" + forms},
      {{"p", "/adr", "$10000"}, params, "Invalid value \"$10000\" after /adr" + forms},
      {{"p", "/ADR", "1", "-1"}, params, "Invalid value \"-1\" after /ADR" + forms},
      {{"p", "/adr", "LABEL"}, params, "Invalid value \"LABEL\" after /adr" + forms},
      {{"p", "/adr", "1", "/x"}, params, "Unknown option \"/x\"."},
      {{"p", "/bmp", "0x10000"}, params, "Invalid value \"0x10000\" after /bmp" + forms},
      {{"p", "/mono", ""}, params, "Invalid value \"\" after /mono" + forms},
      {{"p", "/b", "--help"}, params, "Unknown option \"--help\"."},
      {{"p", "/b", "-h"}, params, "Unknown option \"-h\"."},
      // Control characters do not break the line, and a long argument is cut.
      {{"p", "/a\nb"}, params, "Unknown option \"/a?b\"."},
      {{"p", std::string(50, 'x')}, params, "Unknown option \"" + std::string(40, 'x') + "...\"."},
      // Sixty-five arguments after the name are too many even when each is valid.
      {{"p",   "/b",  "/s",   "/d",    "/c",  "/lo", "/img", "/ntab", "/nc", "/b",  "/s",   "/d",
        "/c",  "/lo", "/img", "/ntab", "/nc", "/b",  "/s",   "/d",    "/c",  "/lo", "/img", "/ntab",
        "/nc", "/b",  "/s",   "/d",    "/c",  "/lo", "/img", "/ntab", "/nc", "/b",  "/s",   "/d",
        "/c",  "/lo", "/img", "/ntab", "/nc", "/b",  "/s",   "/d",    "/c",  "/lo", "/img", "/ntab",
        "/nc", "/b",  "/s",   "/d",    "/c",  "/lo", "/img", "/ntab", "/nc", "/b",  "/s",   "/d",
        "/c",  "/lo", "/img", "/ntab", "/nc"},
       params,
       "Too many arguments: 65 given, at most 64."},
      {{"p", "/o"}, params, "Option \"/o\" needs a file name after it."},
      {{"p", "-o", ""}, params, "Option \"-o\" needs a file name after it."},
      {{"p", "--symbols"}, params, "Option \"--symbols\" needs a file name after it."},
      {{"p", "/f", "/fo"}, params, "Unknown option \"/fo\"."},
      {{"p", "/Sym"},
       params,
       "Option \"/Sym\" is written in mixed case: options are all lower or all upper case "
       "(/sym or /SYM)."},
      {{"p", "/xREF"},
       params,
       "Option \"/xREF\" is written in mixed case: options are all lower or all upper case "
       "(/xref or /XREF)."},
      {{"p", "/sy"}, params, "Unknown option \"/sy\"."},
  };
  for (const RejectedCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    MemoryPlatform platform;
    platform.putFile("p", "\x37");
    // The platform must still hold only "p" afterwards: a rejected command line writes no output
    // file.
    EXPECT_EQ(runTool(argv(c.args), platform), ExitStatus::failed);
    EXPECT_EQ(platform.out, banner + c.message);
    EXPECT_EQ(platform.err, "sc61860dis: " + c.reason + "\n" + std::string(usageText()));
    EXPECT_EQ(platform.files.size(), 1u); // nothing was written
  }
}

// The first call uses every option once, fills all six /adr values and adds the long and dash
// forms -o, --symbols and -q; it must still run and keep the output name, symbol file and quiet
// flag. The second call shows that --no-symbols leaves symbolFile empty.
TEST(CommandLine, EveryOptionOnceWithAllAddressValuesIsAccepted) {
  const CommandLine all =
      parseCommandLine({"sc61860dis", "play.bin", "/adr", "0x60E8", "0x60E8",    "0x6200", "0x6300",
                        "0x6400",     "0x6500",   "/f",   "/nc",    "/ac",       "/xref",  "/sym",
                        "/lo",        "/s",       "/d",   "/ntab",  "/c",        "/img",   "/hex",
                        "/pj",        "/db",      "/bas", "/p",     "/b",        "/mono",  "0",
                        "/bmp",       "0",        "-o",   "out",    "--symbols", "my.h",   "-q"});
  // The streamed reason shows why parsing refused, if it does.
  ASSERT_EQ(all.verdict, CommandLineVerdict::run) << all.reason;
  EXPECT_EQ(all.settings.addressCount, 6u);
  EXPECT_EQ(all.settings.outputName, "out");
  EXPECT_EQ(all.settings.symbolFile, "my.h");
  EXPECT_TRUE(all.settings.quiet);
  const CommandLine none =
      parseCommandLine({"sc61860dis", "p", "--no-symbols", "--output", "x.lst", "--quiet"});
  ASSERT_EQ(none.verdict, CommandLineVerdict::run);
  EXPECT_EQ(none.settings.symbolFile, "");
  EXPECT_EQ(none.settings.outputName, "x.lst");
  EXPECT_TRUE(none.settings.quiet);
}

TEST(CommandLine, EmptyArgumentVectorIsRejectedLikeAMissingName) {
  MemoryPlatform platform;
  // An argument vector without even the tool name is handled like a missing source name and gives
  // the same output.
  EXPECT_EQ(runTool({}, platform), ExitStatus::failed);
  EXPECT_EQ(platform.out, std::string(banner) + "Invalid Source File Name.\n");
}

TEST(CommandLine, HelpAndVersionAloneGoToStandardOutputAndExitWithZero) {
  // Given as the only argument, help goes to standard output with an exit status of success. The
  // accepted cases show that with more arguments "--help" is taken as the source name.
  for (const char *help : {"--help", "-h"}) {
    MemoryPlatform platform;
    EXPECT_EQ(runTool(argv({help}), platform), ExitStatus::success) << help;
    EXPECT_EQ(platform.out, banner + std::string(usageText())) << help;
    EXPECT_EQ(platform.err, "") << help;
  }

  MemoryPlatform version;
  EXPECT_EQ(runTool(argv({"--version"}), version), ExitStatus::success);
  EXPECT_EQ(version.out, banner);
  EXPECT_EQ(version.err, "");
}

// What a shell makes of "$4000" or "&4000" is not what the tool is meant to get: the help shows
// values in forms a shell passes unchanged and says which ones to quote.
TEST(CommandLine, HelpTellsToQuoteShellCharactersAndItsExampleNeedsNoQuoting) {
  const std::string usage(usageText());
  EXPECT_NE(usage.find("quote a value with $, & or \""), std::string::npos);
  // The test finds the example line, checks that it holds no character a shell would change, and
  // parses it as an argument list.
  const std::size_t example = usage.find("Example: sc61860dis ");
  ASSERT_NE(example, std::string::npos);
  // If the usage text had no newline after the example, find would return npos and the length
  // would wrap, so substr would take the rest of the text.
  const std::string line = usage.substr(example, usage.find('\n', example) - example);
  EXPECT_EQ(line.find_first_of("$&\"'`;|<>()*?[]{}~!\\"), std::string::npos) << line;
  // The example's arguments are accepted as they stand.
  std::vector<std::string> args;
  // Starting after "Example: " makes the tool name the first argument, as argv expects. For
  // "Example: sc61860dis a b", from starts at 9 and the loop yields "sc61860dis", "a" and "b".
  std::size_t from = std::string_view("Example: ").size();
  while (from < line.size()) {
    // For the last word find returns npos, and min caps end at the line's length.
    const std::size_t end = std::min(line.find(' ', from), line.size());
    args.push_back(line.substr(from, end - from));
    from = end + 1;
  }
  EXPECT_EQ(parseCommandLine(args).verdict, CommandLineVerdict::run) << line;
}

TEST(CommandLine, UsageNamesEveryOptionOncePerLine) {
  const std::string usage(usageText());
  // The trailing space in "/b ", "/p ", "/s ", "/d ", "/c " and "/f " keeps each entry from
  // matching the start of a longer option such as "/bmp", "/pj" or "/sym".
  for (const char *option : {"/adr", "/b ", "/bmp", "/mono", "/db", "/p ", "/bas", "/pj", "/hex",
                             "/nc", "/ac", "/lo", "/s ", "/d ", "/ntab", "/c ", "/img", "/f "}) {
    // Each option must start a line of its own, indented by two spaces.
    EXPECT_NE(usage.find(std::string("\n  ") + option), std::string::npos) << option;
  }
  // Every usage line, counted up to its line end, may be at most 100 characters long, and the text
  // must end with a line end.
  std::size_t from = 0;
  while (from < usage.size()) {
    const std::size_t end = usage.find('\n', from);
    ASSERT_NE(end, std::string::npos) << "usage must end with a line end";
    EXPECT_LE(end - from, 100u) << usage.substr(from, end - from);
    from = end + 1;
  }
}

// "0x" takes hexadecimal digits in either case up to 0xFFFF. A value past 0xFFFF, a sign after the
// prefix, a missing leading zero, an extra leading zero and an empty text each give no value.
TEST(CommandLine, ValueTextsReadZeroXAsHexadecimal) {
  EXPECT_EQ(parseValueText("0x4000"), 0x4000u);
  EXPECT_EQ(parseValueText("0XfFfF"), 0xFFFFu);
  EXPECT_EQ(parseValueText("0x"), 0u); // "$0"
  EXPECT_EQ(parseValueText("0x10000"), std::nullopt);
  EXPECT_EQ(parseValueText("0x-1"), std::nullopt);
  EXPECT_EQ(parseValueText("x10"), std::nullopt);
  EXPECT_EQ(parseValueText("00x10"), std::nullopt);
  EXPECT_EQ(parseValueText(""), std::nullopt);
}

} // namespace
