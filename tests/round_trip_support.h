#pragma once

// Disassemble, reassemble, compare: the two tools run in-process on one in-memory platform.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "platform/memory_platform.h"

/// One image and how it is disassembled.
struct RoundTripCase {
  std::vector<std::uint8_t> image;
  std::uint32_t start = 0;
  std::uint32_t execute = 0;           ///< 0: no execute address
  std::string symbols;                 ///< symbol.h; empty: none
  std::vector<std::string> options;    ///< disassembler options after "/adr", e.g. {"/nc"}
  std::vector<std::string> extraFiles; ///< names for putFile calls, paired with extraTexts
  std::vector<std::string> extraTexts;
};

/// What the round trip gave.
struct RoundTripResult {
  int disassemblerStatus = -1;
  int assemblerStatus = -1;
  std::string source;              ///< the .s the disassembler wrote
  std::vector<std::uint8_t> image; ///< the bytes the assembler wrote
  std::string assemblerErrors;     ///< its standard error
  std::string pbfHeader;           ///< first line of the same source assembled with "/p"
  bool same = false;               ///< image equals the case's image
};

/// The PBF header line that holds the case's load, end and execute address.
inline std::string expectedPbfHeader(const RoundTripCase &c) {
  std::string name = c.execute != 0 ? "PROG_AS.EXE" : "PROG_AS.BIN";
  return name + "," + std::to_string(c.start) + "," + std::to_string(c.start + c.image.size() - 1) +
         "," + std::to_string(c.execute);
}

inline std::string hexAddress(std::uint32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "$";
  for (int shift = 12; shift >= 0; shift -= 4)
    text.push_back(digits[(value >> shift) & 0xF]);
  return text;
}

/// Runs sc61860dis on the image (as prog.bin) with the symbol file and options, then sc61860as on
/// the prog.s it wrote, and compares the image the assembler wrote with the input.
inline RoundTripResult runRoundTrip(const RoundTripCase &c) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", std::string(c.image.begin(), c.image.end()));
  if (!c.symbols.empty()) platform.putFile("symbol.h", c.symbols);
  for (std::size_t i = 0; i < c.extraFiles.size() && i < c.extraTexts.size(); ++i)
    platform.putFile(c.extraFiles[i], c.extraTexts[i]);

  std::vector<std::string> args{"sc61860dis", "prog.bin", "/adr", hexAddress(c.start)};
  if (c.execute != 0) args.push_back(hexAddress(c.execute));
  args.insert(args.end(), c.options.begin(), c.options.end());

  RoundTripResult result;
  result.disassemblerStatus = exitCode(runTool(args, platform));
  result.source = platform.fileText("prog.s");
  platform.err.clear();
  result.assemblerStatus = exitCode(runAssembler({"sc61860as", "prog.s"}, platform));
  result.assemblerErrors = platform.err;
  if (platform.hasFile("prog_as.bin")) result.image = platform.files.at("prog_as.bin");
  if (result.assemblerStatus == 0 &&
      exitCode(runAssembler({"sc61860as", "prog.s", "/p"}, platform)) == 0) {
    const std::string pbf = platform.fileText("prog_as.pbf");
    result.pbfHeader = pbf.substr(0, pbf.find('\r'));
  }
  result.same = result.assemblerStatus == 0 && result.image == c.image &&
                result.pbfHeader == expectedPbfHeader(c);
  return result;
}
