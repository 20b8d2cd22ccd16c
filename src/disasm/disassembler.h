#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>

#include "disasm/auto_labels.h"
#include "disasm/cross_reference.h"
#include "disasm/decoder.h"
#include "disasm/html_page.h"
#include "disasm/line_printer.h"
#include "disasm/symbolizer.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/zeroed_array.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

inline constexpr const char *bannerTitle = "SC61860 DISASSEMBLER ";
inline constexpr const char *bannerRevision = "Rev 0.15a";

/// The temporary file that holds the body of the source output is named by these, with a part
/// between them that no other run takes: "_kestrnc_" ... ".tmp".
inline constexpr const char *temporarySourcePrefix = "_kestrnc_";
inline constexpr const char *temporarySourceSuffix = ".tmp";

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

/// One disassembly of an image: analysis passes that settle where decoding starts and which
/// automatic labels the image gets, then the output pass that writes the listing or the source
/// file. The label table gains the automatic labels and the used marks; the caller keeps it
/// (for "/sym"). The page of "/html" takes its memory from memory.
class Disassembler {
public:
  Disassembler(Platform &platform, const DisasmSettings &settings, const MemoryImage &image,
               LabelTable &labels, const DataAreaTable &areas, std::pmr::memory_resource &memory);
  Disassembler(const Disassembler &) = delete;
  Disassembler &operator=(const Disassembler &) = delete;

  /// Disassembles into the file outputName: written once the listing, source or page is complete
  /// in its file; notWritten when it could not be (reported, nothing unfinished left).
  OutputResult run(const std::string &outputName);

  /// Decode steps made so far; with the tables' probe counts, a measure of the run's work that
  /// tests use to check that it grows in step with the image.
  std::uint64_t decodeSteps() const { return decodeSteps_; }
  /// With "/xref": the uses of labels the output pass recorded.
  std::size_t crossReferences() const { return xref_.references.size(); }

private:
  struct Position {
    std::uint32_t address = 0;
    std::uint32_t offset = 0;
  };

  void setPosition(std::uint32_t offset);
  void analysisPass();
  int runAnalysisPasses(bool startMoved);
  void outputPass(ByteStream &out, const std::string &outputName, HtmlPage *page);
  void writeSourceHead(ByteStream &out);
  OutputResult writeHtmlPage(const std::string &outputName, int passCount);
  OutputResult writeSourceFile(std::unique_ptr<ByteStream> body, const std::string &bodyName,
                               const std::string &outputName);
  void say(std::string_view text) { platform_.console(text); }
  std::span<const std::uint8_t> lineStartMarks() const {
    return {lineStarts_.data(), lineStarts_.size()};
  }

  Platform &platform_;
  const DisasmSettings &settings_;
  const MemoryImage &image_;
  LabelTable &labels_;
  const DataAreaTable &areas_;
  std::pmr::memory_resource &memory_;
  DecoderState decoder_;
  StepLog steps_;       ///< the last analysis pass's steps, which the output pass takes again
  CrossReference xref_; ///< "/xref": the label uses of the output pass
  Symbolizer symbolizer_{labels_, areas_, xref_};
  AutoLabelPolicy policy_;
  Position position_;
  ZeroedArray<std::uint8_t> lineStarts_; ///< the output pass's line starts, for the EQU block
  std::uint64_t decodeSteps_ = 0;
};
