// The assembler's symbol file: generated sources with routines, local loops and areas of DB, DW,
// strings and DS are assembled with /sym; the disassembler, reading that file, gives back the
// source's labels and data lines, and its source reassembles to the same bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "platform/memory_platform.h"
#include "round_trip_support.h"

namespace {

// labels must each begin a line of the disassembly with a colon after them; dataLines are
// substrings that must appear somewhere in it.
struct GeneratedProgram {
  std::string source;
  std::vector<std::string> labels;
  std::vector<std::string> dataLines; ///< lines the disassembly must hold, such as DB "TEXT"
};

GeneratedProgram generate(std::mt19937 &random, std::uint32_t start) {
  const auto pick = [&](std::uint32_t bound) {
    return static_cast<std::uint32_t>(random() % bound);
  };
  GeneratedProgram out;
  // Both counts are drawn before any line is written, so CALL and LIDP can name routines and
  // tables that appear later in the source.
  const int routines = 2 + static_cast<int>(pick(4));
  const int tables = 1 + static_cast<int>(pick(4));
  // Constants of values no label has.
  for (int i = 0; i < 3; ++i)
    out.source += "K" + std::to_string(i) + "\tEQU\t" + std::to_string(10 + 7 * i) + "\n";
  // The EQU constants precede ORG; K0 is 10, K1 is 17 and K2 is 24.
  out.source += "\tORG\t" + hexAddress(start) + "\n";
  for (int r = 0; r < routines; ++r) {
    const std::string name = "ROUTINE" + std::to_string(r);
    out.labels.push_back(name);
    out.source += name + ":\tLIA\tK" + std::to_string(pick(3)) + "\n";
    const int items = 1 + static_cast<int>(pick(5));
    for (int i = 0; i < items; ++i) {
      switch (pick(4)) {
      case 0:
        // Loop locals are numbered by item index, so they are distinct within a routine but recur
        // across routines.
        out.source +=
            ".loop" + std::to_string(i) + ":\tDECA\n\tJRNZM\t.loop" + std::to_string(i) + "\n";
        break;
      case 1:
        out.source +=
            "\tLIDP\tTABLE" + std::to_string(pick(static_cast<std::uint32_t>(tables))) + "\n";
        break;
      case 2:
        out.source +=
            "\tCALL\tROUTINE" + std::to_string(pick(static_cast<std::uint32_t>(routines))) + "\n";
        break;
      default:
        out.source += "\tLIB\t" + std::to_string(pick(256)) + "\n";
        break;
      }
    }
    out.source += "\tRTN\n";
  }
  // The letters hold no quote character, so the strings need no escaping.
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !?.,:";
  for (int t = 0; t < tables; ++t) {
    const std::string name = "TABLE" + std::to_string(t);
    out.labels.push_back(name);
    out.source += name + ":\n";
    const int lines = 1 + static_cast<int>(pick(4));
    // Tracks whether the previous line of this table was a string, because the disassembler joins
    // consecutive strings.
    bool afterString = false;
    for (int i = 0; i < lines; ++i) {
      const std::uint32_t kind = pick(4);
      const bool stringBefore = afterString;
      afterString = kind == 2;
      switch (kind) {
      case 0: {
        std::string line = "\tDB\t" + std::to_string(pick(256));
        for (std::uint32_t k = pick(4); k > 0; --k)
          line += "," + std::to_string(pick(256));
        out.source += line + "\n";
        break;
      }
      case 1: {
        const std::string target =
            "ROUTINE" + std::to_string(pick(static_cast<std::uint32_t>(routines)));
        out.source += "\tDW\t" + target + "\n";
        out.dataLines.push_back("\tDW\t" + target);
        break;
      }
      case 2: {
        std::string text;
        for (std::uint32_t k = 1 + pick(10); k > 0; --k)
          text += letters[pick(static_cast<std::uint32_t>(letters.size()))];
        // An optional trailing zero byte follows the string.
        out.source += "\tDB\t\"" + text + "\"" + (pick(2) == 0 ? ",0" : "") + "\n";
        // The disassembler writes at most six characters a line, the strings of lines one after
        // the other joined.
        if (!stringBefore) out.dataLines.push_back("\tDB\t\"" + text.substr(0, 6));
        break;
      }
      default:
        // The fill value $E5 must show up somewhere in the disassembly.
        out.source += "\tDS\t" + std::to_string(1 + pick(6)) + ",$" + "E5\n";
        out.dataLines.push_back("$E5");
        break;
      }
    }
  }
  return out;
}

TEST(SymbolFileRoundTrip, DisassemblyWithTheSymbolFileHasTheSourceNamesAndReassembles) {
  std::mt19937 random(1350);
  for (int round = 0; round < 120; ++round) {
    // Start addresses range from 0x1000 to 0xDFFF.
    const std::uint32_t start = 0x1000 + static_cast<std::uint32_t>(random() % 0xD000);
    const GeneratedProgram program = generate(random, start);
    MemoryPlatform platform;
    platform.putFile("prog.s", program.source);
    // /sym also writes prog_as.sym, which becomes the round trip's symbol file.
    ASSERT_EQ(runAssembler({"sc61860as", "prog.s", "/sym"}, platform), ExitStatus::success)
        << platform.err << program.source;
    const std::vector<std::uint8_t> bytes = platform.files.at("prog_as.bin");

    RoundTripCase trip;
    trip.image = bytes;
    trip.start = start;
    trip.symbols = platform.fileText("prog_as.sym");
    // Rounds alternate between the /nc and /ac source modes.
    trip.options = {round % 2 == 0 ? "/nc" : "/ac"};
    const RoundTripResult result = runRoundTrip(trip);
    ASSERT_TRUE(result.same) << result.assemblerErrors << program.source << "---\n"
                             << trip.symbols << "---\n"
                             << result.source;
    // Prefixing a newline requires the label to start a line, not merely to appear inside an
    // operand.
    for (const std::string &label : program.labels)
      EXPECT_NE(result.source.find("\n" + label + ":"), std::string::npos)
          << label << "\n"
          << program.source << "---\n"
          << result.source;
    for (const std::string &line : program.dataLines)
      EXPECT_NE(result.source.find(line), std::string::npos) << line << "\n"
                                                             << program.source << "---\n"
                                                             << result.source;
  }
}

} // namespace
