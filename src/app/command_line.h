#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "app/run_settings.h"

class Platform;

/// The library entry: the argument vector (tool name first) in, the exit status out.
ExitStatus runTool(const std::vector<std::string> &args, Platform &platform);

/// What the arguments ask for.
enum class CommandLineVerdict : std::uint8_t {
  run,      ///< settings are complete; the run follows
  rejected, ///< message holds the console text; exit status 1
  help,     ///< "--help" or "-h" alone: banner and usage on standard output
  version,  ///< "--version" alone: banner only
};

struct CommandLine {
  CommandLineVerdict verdict = CommandLineVerdict::run;
  RunSettings settings;          ///< meaningful when verdict is run
  std::string_view message = {}; ///< the rejection text, e.g. "Invalid Parameters.\n"
  std::string reason = {};       ///< one line naming what was wrong, for standard error
};

/// Longest source file name the tool accepts; a longer one is refused, never shortened.
inline constexpr std::size_t maxSourceNameLength = 255;
/// Most arguments accepted, the tool's own name included: room for every option once with all
/// their values, and to spare.
inline constexpr std::size_t maxArgumentCount = 65;

/// Turns the argument vector (tool name first) into run settings, or into a rejection.
CommandLine parseCommandLine(const std::vector<std::string> &args);
/// A value after "/adr", "/bmp" or "/mono": a leading "0x"/"0X" reads as "$0", then a term.
std::optional<std::uint32_t> parseValueText(std::string_view text);
/// Options and input formats, one line each; printed after a rejected command line.
std::string_view usageText();

/// An argument as a reason quotes it: in double quotes, control characters as "?", a long one
/// cut.
std::string quotedArgument(std::string_view argument);
