#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "disasm/auto_labels.h"
#include "disasm/cross_reference.h"
#include "disasm/decoder.h"
#include "disasm/html_page.h"
#include "disasm/line_printer.h"
#include "disasm/line_record.h"
#include "disasm/symbolizer.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/platform.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

inline constexpr const char *bannerTitle = "SC61860 DISASSEMBLER ";
inline constexpr const char *bannerRevision = "Rev 0.15a";

/// A file name as the header lines of the outputs show it: a control character (a line break
/// in the name, say) becomes "?", so that a name can never add lines to a file.
inline std::string headerName(std::string_view name) {
  std::string shown(name);
  for (char &c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) c = '?';
  }
  return shown;
}

/// The options the disassembler reads.
struct DisasmSettings {
  std::string sourceName; ///< the input file, named in the listing and source headers
  SourceMode sourceMode = SourceMode::listing;
  bool labelOffsets = false;
  bool startAtExecute = false;
  bool detectData = false;
  bool useTabs = true;
  bool explain = false;
  bool imageFiles = false;
  /// "/xref": the listing ends with a cross-reference of the labels; source output comments
  /// each label definition with its references.
  bool crossReference = false;
  /// "/art": each Bits area's pixels go as comment lines of "#" and "." above its bytes.
  bool textArt = false;
  /// "/html": a page with links, pictures and a memory map instead of the listing or source.
  bool htmlPage = false;
};

/// What one disassembly reads and writes: the image, the tables, the pass and decoder state, the
/// settings it follows and the output stream.
struct DisasmContext {
  DisasmContext(Platform &p, const DisasmSettings &s) : platform(p), settings(s) {}
  DisasmContext(const DisasmContext &) = delete;
  DisasmContext &operator=(const DisasmContext &) = delete;

  Platform &platform;
  const DisasmSettings &settings;
  MemoryImage image;
  LineRecord line;
  PassState pass;
  DecoderState decoder;
  LabelTable labels;
  bool limitWarningShown = false;
  DataAreaTable areas;
  CrossReference xref; ///< "/xref": the label uses of the output pass
  Symbolizer symbolizer{labels, areas, xref};
  std::string outputName;
  /// Picture files ("/img") written so far in this run, so that none replaces another.
  std::unordered_set<std::string> imageFileNames;
  std::unique_ptr<ByteStream> output;
  /// "/html": the page being collected in the output pass; lines go there instead of output.
  std::unique_ptr<HtmlPage> page;
  /// "/art": the rows of the Bits area whose first line is written next.
  std::vector<std::string> pendingArt;
  std::string lineText; ///< text of the line being written, reused from line to line
  /// Decode steps made so far; with the tables' probe counts, a measure of the run's work that
  /// tests use to check that it grows in step with the image.
  std::uint64_t decodeSteps = 0;

  /// Prints a console message (standard output).
  [[gnu::format(printf, 2, 3)]] void say(const char *format, ...);
  void sayText(std::string_view text) { platform.console(text); }
};
