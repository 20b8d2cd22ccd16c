// The README's patch example over the bundled player, and generated sources with macros, local
// labels and repeat blocks: the source assembles to the same bytes as the same program written out
// by hand (macros expanded, each use's local labels given names of their own, repeat blocks
// unrolled), and the image disassembles to a source that reassembles to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

/// A source twice: with macros, local labels and REPT, and the same program without them.
struct TwoSources {
  // The program written with MACRO definitions, macro uses, local labels and REPT blocks; it is
  // the only source the later round trip disassembles.
  std::string compact;
  // The same program with each macro use replaced by its body, each use's local label renamed, and
  // each REPT block unrolled; it must assemble to exactly the bytes of compact.
  std::string expanded;
};

// One macro body template: generate writes its definition once into compact, with "@a" and "@b"
// renamed to the parameters a and b, and writes a filled-in copy of the body into expanded at each
// use.
struct MacroShape {
  std::string name;
  std::vector<std::string> lines; ///< body lines; "@a", "@b" are the parameters, ".l" a local
};

// The search resumes after the inserted text, so a replacement that contains from is not scanned
// again. For example, ".l:\tDECI" with ".l" replaced by ".u3" gives ".u3:\tDECI". The search is
// case-sensitive, so the ".L" in "(@b+1).L" is never taken for the local ".l".
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// All draws come from random in a fixed order, so one seed always gives the same pair of sources.
// Lines passed to both are identical in the two sources; only macro uses and REPT blocks differ
// between them.
TwoSources generate(std::mt19937 &random, std::uint32_t start) {
  const auto pick = [&](std::uint32_t bound) {
    return static_cast<std::uint32_t>(random() % bound);
  };
  const auto byte = [&] { return std::to_string(pick(256)); };
  static const std::vector<MacroShape> shapes = {
      {"LOADAB", {"\tLIA\t@a", "\tLIB\t@b"}},
      {"COUNT", {"\tLII\t@a", ".l:\tDECI", "\tJRNZM\t.l", "\tDB\t@b"}},
      {"SKIP", {"\tJRZP\t.l", "\tLIA\t@a", "\tLIB\t(@b+1).L", ".l:\tRTN"}},
  };
  TwoSources out;
  const auto both = [&](const std::string &line) {
    out.compact += line + "\n";
    out.expanded += line + "\n";
  };
  // Definitions go into compact only, because expanded never invokes a macro.
  for (const MacroShape &shape : shapes) {
    std::string params = "a,b";
    out.compact += "\tMACRO\t" + shape.name + "\t" + params + "\n";
    for (const std::string &line : shape.lines)
      out.compact += replaceAll(replaceAll(line, "@a", "a"), "@b", "b") + "\n";
    out.compact += "\tENDM\n";
  }
  both("\tORG\t" + hexAddress(start));
  int uses = 0;
  // Each program has two to five routines, and each routine has one to five items.
  const int routines = 2 + static_cast<int>(pick(4));
  for (int r = 0; r < routines; ++r) {
    // Every routine reuses the local names .top and .end under its own global label R<n>, and both
    // sources do the same.
    both("R" + std::to_string(r) + ":\tLIA\t" + byte());
    both(".top:\tDECA");
    const int items = 1 + static_cast<int>(pick(5));
    for (int i = 0; i < items; ++i) {
      switch (pick(4)) {
      case 0: {
        const MacroShape &shape = shapes[pick(static_cast<std::uint32_t>(shapes.size()))];
        const std::string a = byte();
        const std::string b = byte();
        out.compact += "\t" + shape.name + "\t" + a + "," + b + "\n";
        // uses counts across the whole program, so every use gets a distinct local; the third use,
        // for example, gets .u2.
        const std::string local = ".u" + std::to_string(uses++);
        for (const std::string &line : shape.lines)
          out.expanded +=
              replaceAll(replaceAll(replaceAll(line, "@a", a), "@b", b), ".l", local) + "\n";
        break;
      }
      case 1: {
        // The count ranges from 0 to 3; with 0 the REPT block adds nothing to expanded.
        const std::uint32_t count = pick(4);
        const std::string value = byte();
        // Each repeated DB holds $.L, which differs at each copy's address; the unrolled lines
        // must therefore give the same bytes at the same addresses.
        out.compact += "\tREPT\t" + std::to_string(count) + "\n\tDB\t" + value + ",$.L\n\tENDR\n";
        for (std::uint32_t k = 0; k < count; ++k)
          out.expanded += "\tDB\t" + value + ",$.L\n";
        break;
      }
      case 2:
        both("\tJRNZM\t.top");
        break;
      default:
        // A negative constant masked to one byte: pick 5 gives "-5&$FF".
        both("\tLIB\t-" + std::to_string(pick(128)) + "&$FF");
        break;
      }
    }
    both("\tJRNZP\t.end");
    both("\tDW\t*,.top");
    both(".end:\tRTN");
  }
  return out;
}

// Any stderr text is stored in errors whether or not the run succeeds. An empty result means the
// exit code was nonzero or no prog_as.bin was written.
Bytes assembleText(const std::string &source, std::string &errors) {
  MemoryPlatform platform;
  platform.putFile("prog.s", source);
  const int status = exitCode(runAssembler({"sc61860as", "prog.s"}, platform));
  errors = platform.err;
  if (status != 0 || !platform.hasFile("prog_as.bin")) return {};
  return platform.files.at("prog_as.bin");
}

TEST(MacroRoundTrip, GeneratedSourcesMatchTheirExpansionAndReassemble) {
  std::mt19937 random(25);
  for (int round = 0; round < 150; ++round) {
    // Start addresses range from 0x100 to 0xE0FF.
    const std::uint32_t start = 0x100 + static_cast<std::uint32_t>(random() % 0xE000);
    const TwoSources sources = generate(random, start);
    std::string errors;
    const Bytes compact = assembleText(sources.compact, errors);
    ASSERT_FALSE(compact.empty()) << errors << sources.compact;
    const Bytes expanded = assembleText(sources.expanded, errors);
    // If expanded fails to assemble it comes back empty, so this comparison with the non-empty
    // compact also reports that failure.
    ASSERT_EQ(compact, expanded) << errors << sources.compact << "---\n" << sources.expanded;

    RoundTripCase trip;
    trip.image = compact;
    trip.start = start;
    trip.options = {"/nc"};
    const RoundTripResult result = runRoundTrip(trip);
    ASSERT_TRUE(result.same) << result.assemblerErrors << sources.compact << "---\n"
                             << result.source;
  }
}

} // namespace

namespace {

// The path is resolved under SC_SOURCE_DIR; a file that cannot be opened reads as an empty string.
std::string readProjectFile(const std::string &relative) {
  std::ifstream in(std::filesystem::path(SC_SOURCE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The README's patch example, as printed there, over the bundled player: two bytes change.
TEST(PatchExample, ReadmeSourcePatchesThePlayerByteForByte) {
  const std::string readme = readProjectFile("README.md");
  const std::size_t base = readme.find("\tBASE\t\"osaka2-pc1350-play.bin\"");
  ASSERT_NE(base, std::string::npos);
  // The block is the asm code fence that opens before the BASE line, and it ends at the next fence
  // after that line.
  const std::size_t blockStart = readme.rfind("```asm\n", base);
  const std::size_t blockEnd = readme.find("```", base);
  ASSERT_NE(blockStart, std::string::npos);
  ASSERT_NE(blockEnd, std::string::npos);
  // The offset 7 skips the fence line "```asm\n", which is seven characters long.
  const std::string source = readme.substr(blockStart + 7, blockEnd - blockStart - 7);
  EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 6);

  const std::string player = readProjectFile("tests/fixtures/osaka2-pc1350-play.bin");
  ASSERT_EQ(player.size(), 2772u);
  MemoryPlatform platform;
  platform.putFile("patch.s", source);
  platform.putFile("osaka2-pc1350-play.bin", player);
  ASSERT_EQ(runAssembler({"sc61860as", "patch.s", "/o", "play.bin"}, platform), ExitStatus::success)
      << platform.err;
  std::string expected = player;
  // Offsets are counted from the player's load address 0x60E8, so 0x60EE is byte 6 and 0x60F2 is
  // byte 10.
  expected[0x60EE - 0x60E8] = '\x00'; // LIA SONG.L
  expected[0x60F2 - 0x60E8] = '\x6A'; // LIA SONG.H
  EXPECT_EQ(platform.fileText("play.bin"), expected);
}

} // namespace
