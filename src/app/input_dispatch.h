#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_settings.h"
#include "image/format_table.h"
#include "image/image_loading.h"

struct RunState;

/// How input dispatch ended.
enum class DispatchOutcome : std::uint8_t {
  disassemble,    ///< the image is loaded and checked; the passes follow
  conversionDone, ///< a conversion was written
  failed,         ///< an error was reported
  writeFailed,    ///< the conversion's writer lost output (its message is printed)
};

/// The source name with its extension replaced by the one the settings call for; a name
/// without extension gets it appended. The output so lands beside the source.
std::string outputNameFor(const RunSettings &settings);
/// The source name with its extension (in the last path component) replaced by extension.
std::string outputNameWithExtension(std::string_view sourceName, std::string_view extension);
/// NAME.sym beside the source, the symbol file that "/sym" writes.
std::string symbolFileNameFor(const RunSettings &settings);
/// The "/adr" values as the readers take them.
LoadAddresses loadAddresses(const RunSettings &settings);
/// What the format's reader is told in this run.
ReadOptions readOptions(const RunSettings &settings);
/// What the format's writer is told in this run.
WriteOptions writeOptions(const RunSettings &settings, std::string_view outputName);
/// Empties the image, pass state, label and area tables and the symbol reader state.
void resetRunState(RunState &run);
/// Reads the symbol file, loads the image, and for a conversion writes it.
DispatchOutcome dispatchInput(RunState &run);
