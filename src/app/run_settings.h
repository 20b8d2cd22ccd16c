#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "disasm/disassembler.h"
#include "image/format_table.h"

/// The option values of the command line; filled once, read by everything else. The
/// disassembler's own options are the DisasmSettings part.
struct RunSettings : DisasmSettings {
  /// The format the image is converted to instead of being disassembled; nullptr: disassemble.
  const ImageFormat *conversion = nullptr;
  std::uint32_t bitmapAddress = 0;
  std::array<std::uint32_t, 6> addresses{};
  std::uint32_t addressCount = 0;
  bool traceFlow = false; ///< "/f": trace the code from its entry points before the passes
  /// "/sym": a disassembly also writes what it learned (labels, areas) as a symbol file.
  bool writeSymbols = false;
  /// "-o NAME": the main output's name; empty: named after the source. "-" is standard output.
  std::string outputName;
  /// "-q": no console messages; the reasons on standard error stay.
  bool quiet = false;
  /// The symbol file a disassembly reads ("--symbols NAME"); empty with "--no-symbols".
  std::string symbolFile = "symbol.h";
  /// "/wav", "/pc": how a cassette recording is written.
  TapeWavSettings tape;
  /// "/tape": the machine-code file a recording loads; empty: the first.
  std::string tapeName;
};
