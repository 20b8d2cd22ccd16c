#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_settings.h"
#include "image/image_loading.h"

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
  wav = 7,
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
/// Where the extension of a source name starts: its last "." when that lies in the last path
/// component (after the last "/"), else npos.
std::size_t extensionStart(std::string_view sourceName);
/// Input format by the source name's extension; raw without one.
InputKind inputKindFor(std::string_view sourceName);
/// The source name with its extension replaced by the one the settings call for; a name
/// without extension gets it appended. The output so lands beside the source.
std::string outputNameFor(const RunSettings &settings);
/// The source name with its extension (in the last path component) replaced by extension.
std::string outputNameWithExtension(std::string_view sourceName, std::string_view extension);
/// NAME.sym beside the source, the symbol file that "/sym" writes.
std::string symbolFileNameFor(const RunSettings &settings);
/// The "/adr" values as the readers take them.
LoadAddresses loadAddresses(const RunSettings &settings);
/// Loads run.input into run.image with the reader of the kind. 0, or 1 after its message.
int readImage(RunState &run, InputKind kind);
/// Writes the image onto run.output in the conversion's format, closes it and prints the
/// format's message. False when the output was lost ("File Write Error." printed).
bool writeConversion(RunState &run, ConversionKind conversion);
/// Empties the image, pass state, label and area tables and the symbol reader state.
void resetRunState(RunState &run);
/// Reads the symbol file, loads the image, and for a conversion writes it.
DispatchOutcome dispatchInput(RunState &run);
