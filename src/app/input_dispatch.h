#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "app/exit_status.h"
#include "app/run_settings.h"
#include "flow/flow_trace.h"
#include "image/format_table.h"
#include "image/image_loading.h"
#include "image/memory_image.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

class Platform;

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

/// How far the symbol file was read.
enum class SymbolLoad : std::uint8_t {
  complete,   ///< to its end, or there was none to read
  incomplete, ///< it stopped early or could not be opened (said): the run ends in failure
  failed,     ///< a read failed (said): the run stops
};

/// The labels and data areas a disassembly starts from.
struct SymbolTables {
  explicit SymbolTables(std::pmr::memory_resource &memory) : labels(&memory), areas(&memory) {}
  LabelTable labels;
  DataAreaTable areas;
  SymbolLoad load = SymbolLoad::complete;
};

/// A disassembly's symbol file (none for a conversion or with "--no-symbols") read into fresh
/// tables that take their memory from memory.
SymbolTables loadSymbols(Platform &platform, const RunSettings &settings,
                         std::pmr::memory_resource &memory);
/// Refuses (with its messages, true) an output name, or the "/sym" file's, that would replace
/// the source.
bool outputReplacesSource(Platform &platform, const RunSettings &settings,
                          const std::string &outputName);
/// The source image, read by the format its name selects; nothing after an error was reported.
/// An execute address outside the image is dropped with a warning.
std::optional<MemoryImage> loadImage(Platform &platform, const RunSettings &settings);
/// "/f": traces the code before the passes, so that the bytes no path reaches are written as
/// data areas. The third to sixth "/adr" values are further entry points.
FlowSummary traceCode(Platform &platform, const RunSettings &settings, const MemoryImage &image,
                      DataAreaTable &areas);
/// Writes the image as the settings' conversion into outputName.
ExitStatus convertImage(Platform &platform, const RunSettings &settings, const MemoryImage &image,
                        const std::string &outputName);
