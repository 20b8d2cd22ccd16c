#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Bounds on one run of a loader program.
struct BasicLimits {
  std::uint64_t steps = 20'000'000; ///< statements run
  std::size_t depth = 64;           ///< open FOR loops and GOSUB calls, each
  std::size_t stringLength = 255;
};

/// What running a loader program left behind.
struct BasicRun {
  bool ok = false;
  std::string error;   ///< on failure: what stopped it, with its line ("line 30: ...")
  long errorLine = -1; ///< on failure: the number of that line, -1 for none
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);
  std::uint32_t lowest = 0xFFFF;
  std::uint32_t highest = 0;
  bool poked = false;
  bool called = false; ///< it ended in CALL
  std::uint32_t callAddress = 0;
};

/// Runs a BASIC program of the statements loaders use (numbers in decimal, "&" and "&H" hex;
/// variables of one or two characters, numeric or "$"; arithmetic, comparisons, AND, OR, NOT;
/// string functions; LET, FOR/NEXT/STEP, READ/DATA/RESTORE, POKE, IF ... THEN, GOTO, GOSUB,
/// RETURN, END, STOP, REM; PRINT, BEEP, WAIT, CLEAR, CLS, CURSOR, USING ignored; CALL
/// ends it) in a sandbox: memory is an array of 64 KiB, and the run stops at the limits. The
/// program text is lines with line numbers, ":" between statements.
BasicRun runBasicLoader(std::string_view program, const BasicLimits &limits = {});
