// "/xref": every use of a label by a written line is listed once, with its line address and
// how the line uses it; source output only gains comment lines and still reassembles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_line.h"
#include "app/disassembly_run.h"
#include "disasm/cross_reference.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Splitting uses getline, so neighbouring separators give an empty part but a trailing separator
// adds none; for example, "a\t\tb" gives "a", "", "b".
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

/// One reference as the section shows it: line address, label name, use word.
using Shown = std::tuple<std::uint32_t, std::string, std::string>;

/// The entries of the cross-reference section at the end of a listing.
std::vector<Shown> sectionReferences(const std::string &listing, std::set<std::string> &names) {
  const std::size_t at = listing.find("CROSS REFERENCE OF [");
  EXPECT_NE(at, std::string::npos);
  std::vector<Shown> shown;
  if (at == std::string::npos) return shown;
  const std::vector<std::string> lines = splitLines(listing.substr(at));
  std::string name;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line.empty()) continue;
    std::string refs;
    // A character in column 1 starts a new label, and its name runs up to the first space. A
    // wrapped line starts with spaces and keeps the previous name.
    if (line[1] != ' ') {
      name = line.substr(1, line.find(' ', 1) - 1);
      names.insert(name);
      // Reference pairs start at column 33: one space, a 16-wide name, then ":   4000h" and
      // padding.
      refs = line.substr(33);
    } else {
      refs = line.substr(33);
    }
    std::istringstream in(refs);
    for (std::string address, use; in >> address;) {
      // A "-" marks a label that has no references.
      if (address == "-") break;
      in >> use;
      shown.emplace_back(std::stoul(address, nullptr, 16), name, use);
    }
  }
  return shown;
}

struct ListingRun {
  std::string listing;
  // This is the count the run recorded, which the test compares with what the section prints.
  std::size_t recorded = 0; ///< the references the run itself recorded
};

ListingRun runInProcess(const Bytes &image, const std::vector<std::string> &args,
                        const std::string &symbols = "") {
  MemoryPlatform platform;
  platform.putFile("prog.bin", std::string(image.begin(), image.end()));
  // With no symbol text, no symbol.h is written at all.
  if (!symbols.empty()) platform.putFile("symbol.h", symbols);
  const CommandLine commandLine = parseCommandLine(args);
  EXPECT_EQ(commandLine.verdict, CommandLineVerdict::run);
  const DisassemblyResult run =
      runDisassembly(platform, commandLine.settings, *std::pmr::get_default_resource());
  EXPECT_EQ(run.status, ExitStatus::success) << platform.out;
  // The listing is read back from prog.lst.
  return {platform.fileText("prog.lst"), run.crossReferences};
}

TEST(CrossReference, ListsEveryUseOfADenseImageExactlyOnce) {
  std::mt19937 rng(0xC0FFEE);
  // Random bytes are run twice: once with no symbol file and once with symbols that name
  // registers, areas and an outside address.
  for (const bool withSymbols : {false, true}) {
    Bytes image(0x4000);
    for (std::uint8_t &b : image)
      b = static_cast<std::uint8_t>(rng());
    // Registers and a word table named by the symbol file, so that every use shows up.
    const std::string symbols = withSymbols ? "REGX EQU $12\nREGY EQU $05\nWT: SAW $5000,$501F\n"
                                              "BUF SA $6000,$60FF,4\nEXT EQU $1234 ;outside\n"
                                            : "";
    const ListingRun run =
        runInProcess(image, {"sc61860dis", "prog.bin", "/adr", "$4000", "$4000", "/xref"}, symbols);
    std::set<std::string> names;
    const std::vector<Shown> shown = sectionReferences(run.listing, names);
    // More than 500 references keeps the checks below from passing on an almost empty section.
    ASSERT_GT(shown.size(), 500u);
    // The decoder's own count: one reference per use, none twice.
    EXPECT_EQ(shown.size(), run.recorded);
    // Turning the entries into a set leaves the size unchanged only if no entry appears twice.
    EXPECT_EQ(std::set<Shown>(shown.begin(), shown.end()).size(), shown.size());

    // Independently, from the lines themselves: each label name in an operand is one use.
    std::multiset<std::pair<std::uint32_t, std::string>> visible;
    std::map<std::uint32_t, std::string> mnemonics;
    for (const std::string &line :
         splitLines(run.listing.substr(0, run.listing.find("\r\nDISASSEMBLY COMPLETE")))) {
      const std::vector<std::string> fields = split(line, '\t');
      // A code line has its colon at column 4, after a four-digit hex address, and at least six
      // tab fields. Field 4 is the mnemonic and field 5 the operands.
      if (line.size() < 6 || line[4] != ':' || fields.size() < 6) continue;
      if (!fields[4].empty() && fields[4].back() == ':') continue; // a label line
      const auto address = static_cast<std::uint32_t>(std::stoul(line.substr(0, 4), nullptr, 16));
      mnemonics[address] = fields[4];
      for (const std::string &operand : split(fields[5], ',')) {
        // Only the text before '+' is the name, so "BUF+2" counts as a use of BUF.
        const std::string name = operand.substr(0, operand.find('+'));
        // Only names that the section itself lists are counted as visible uses.
        if (names.count(name) != 0) visible.emplace(address, name);
      }
    }
    std::multiset<std::pair<std::uint32_t, std::string>> listed;
    for (const auto &[line, name, use] : shown) {
      // A data address completed by LIDL, or passed in B and A to a CAL, is a use the operand
      // does not show.
      const std::string &mnemonic = mnemonics[line];
      if (use == "data" && (mnemonic == "LIDL" || mnemonic == "CAL")) continue;
      listed.emplace(line, name);
    }
    // Multisets must match in both members and counts, so a missed use or a doubled one both fail.
    EXPECT_EQ(listed, visible);
  }
}

TEST(CrossReference, SourceOutputOnlyGainsCommentLinesAndReassembles) {
  // Both kinds of reference comment are removed and the rest is rejoined with CRLF, so the two
  // sources can be compared as a whole.
  const auto withoutReferenceComments = [](const std::string &source) {
    std::string kept;
    for (const std::string &line : splitLines(source)) {
      if (line.starts_with("; referenced by: ") || line == "; not referenced") continue;
      kept += line + "\r\n";
    }
    return kept;
  };
  std::mt19937 rng(0xA5A5);
  for (int round = 0; round < 24; ++round) {
    RoundTripCase c;
    // Images are 64 to 1563 bytes long.
    c.image.resize(64 + rng() % 1500);
    for (std::uint8_t &b : c.image)
      b = static_cast<std::uint8_t>(rng());
    c.start = 0x4000;
    c.execute = round % 3 == 0 ? 0 : 0x4000;
    if (round % 2 == 1) c.symbols = "OUTSIDE EQU $1000 ;x\nT: SAW $4010,$401F\nS SAS $4020,$402F\n";
    static const std::vector<std::vector<std::string>> modes{
        {"/nc"}, {"/ac"}, {"/nc", "/lo"}, {"/ac", "/d"}, {"/nc", "/s"}, {"/ac", "/ntab", "/c"}};
    // Six option sets are cycled by round number, so each one is tried four times over the 24
    // rounds.
    c.options = modes[static_cast<std::size_t>(round) % modes.size()];
    const RoundTripResult plain = runRoundTrip(c);
    c.options.push_back("/xref");
    const RoundTripResult crossed = runRoundTrip(c);
    EXPECT_EQ(withoutReferenceComments(crossed.source), withoutReferenceComments(plain.source))
        << round;
    // Adding /xref must not change whether reassembly matches, nor the image it produces.
    EXPECT_EQ(crossed.same, plain.same) << round << crossed.assemblerErrors;
    EXPECT_EQ(crossed.image, plain.image) << round;
  }
}

TEST(CrossReference, TheBundledDemoReassemblesWithReferenceComments) {
  std::ifstream in(std::string(SC_SOURCE_DIR) + "/examples/demo.bin", std::ios::binary);
  std::ifstream symbols(std::string(SC_SOURCE_DIR) + "/examples/symbol.h", std::ios::binary);
  RoundTripCase c;
  c.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  c.symbols.assign(std::istreambuf_iterator<char>(symbols), std::istreambuf_iterator<char>());
  c.start = 0x4000;
  c.execute = 0x4000;
  for (const auto &options :
       std::vector<std::vector<std::string>>{{"/nc", "/xref"}, {"/ac", "/xref", "/lo"}}) {
    c.options = options;
    const RoundTripResult result = runRoundTrip(c);
    EXPECT_TRUE(result.same) << result.assemblerErrors << result.source;
    // The comment must sit directly above the label line, with both references in address order.
    EXPECT_NE(result.source.find("; referenced by: 4003 call, 4025 jump\r\nPRINT:"),
              std::string::npos)
        << result.source;
    // A label defined by EQU gets its comment above the EQU line.
    EXPECT_NE(result.source.find("; referenced by: 4022 call\r\nPUTCHAR\tEQU\t$1D12"),
              std::string::npos)
        << result.source;
  }
}

TEST(CrossReference, LongReferenceListsWrap) {
  std::vector<LabelReference> refs;
  // Nine references make one more than a comment line holds, so the ninth wraps onto a second
  // line.
  for (std::uint32_t i = 0; i < 9; ++i)
    refs.push_back({0x4000 + i, 0, i % 2 == 0 ? ReferenceUse::call : ReferenceUse::table});
  EXPECT_EQ(referenceComment(refs),
            "; referenced by: 4000 call, 4001 table, 4002 call, 4003 table, 4004 call, 4005 table, "
            "4006 call, 4007 table\n; referenced by: 4008 call\n");
  // An empty list still gives one line.
  EXPECT_EQ(referenceComment({}), "; not referenced\n");

  LabelEntries labels;
  labels.push_back(LabelEntry{0x4010, 0, "LONGER_NAME_OF16", {}, false, false, true});
  labels.push_back(LabelEntry{0x4000, 0, "A", {}, false, false, true});
  // The five kept references all carry 0 in their second field, and all of them print under the
  // label pushed first. A is shown first even though it was pushed second, and it shows "-".
  refs.resize(5);
  // The section holds four references per line, so the fifth wraps onto a line indented to column
  // 33.
  EXPECT_EQ(crossReferenceSection(labels, refs, "TITLE"),
            "\nTITLE\n LABEL           : ADDRESS(hex)   REFERENCED BY (line address and use)\n"
            "------------------------------------------------------------------\n"
            " A               :   4000h       -\n"
            " LONGER_NAME_OF16:   4010h       4000 call   4001 table  4002 call   4003 table\n"
            "                                 4004 call\n");
}

} // namespace
