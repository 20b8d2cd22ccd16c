#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct RunSettings;
struct RunState;

/// Input format, chosen from the source file's extension.
enum class InputKind : std::uint8_t {
  pbf = 0,
  basicData = 1,
  pjHex = 2,
  raw = 3,
  textDump = 4,
  bitmap = 5,
  intelHex = 6,
};

/// How input dispatch ended.
enum class DispatchOutcome : std::uint8_t {
  disassemble,    ///< the image is loaded and checked; the passes follow
  conversionDone, ///< a conversion was written
  failed,         ///< an error was reported
  writeFailed,    ///< the conversion's writer lost output (its message is printed)
};

/// Copy with "a" to "z" turned into capitals, every other byte unchanged.
std::string upperCopy(std::string_view text);
/// Input format by the text from the source name's last "." on; raw without a ".".
InputKind inputKindFor(std::string_view sourceName);
/// The source name with everything from its last "." replaced by the extension the settings
/// call for; a name without "." gets the extension appended.
std::string outputNameFor(const RunSettings &settings);
/// Empties the image, pass state, label and area tables and the symbol reader state.
void resetRunState(RunState &run);
/// Reads the symbol file, loads the image, and for a conversion writes it.
DispatchOutcome dispatchInput(RunState &run);
