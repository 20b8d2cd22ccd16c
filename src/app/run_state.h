#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "app/run_settings.h"
#include "disasm/auto_labels.h"
#include "disasm/cross_reference.h"
#include "disasm/decoder.h"
#include "disasm/line_record.h"
#include "image/memory_image.h"
#include "platform/platform.h"
#include "symbols/data_area_table.h"
#include "symbols/symbol_reader.h"

/// Everything one run of the tool reads and writes. A fresh object per run.
struct RunState {
  explicit RunState(Platform &p) : platform(p) {}

  Platform &platform;
  RunSettings settings;
  MemoryImage image;
  LineRecord line;
  PassState pass;
  DecoderState decoder;
  LabelTable labels;
  bool limitWarningShown = false;
  DataAreaTable areas;
  SymbolReaderState symbolReader;
  CrossReference xref; ///< "/xref": the label uses of the output pass
  /// The symbol file stopped on an error: the run goes on, but does not end in success.
  bool symbolFileFailed = false;
  std::string outputName;
  /// Picture files ("/img") written so far in this run, so that none replaces another.
  std::unordered_set<std::string> imageFileNames;
  std::unique_ptr<ByteStream> input;
  std::unique_ptr<ByteStream> output;
  std::string lineText; ///< text of the line being written, reused from line to line
  /// Decode steps made so far; with the tables' probe counts, a measure of the run's work that
  /// tests use to check that it grows in step with the image.
  std::uint64_t decodeSteps = 0;
  /// Work of the flow trace ("/f"), counted the same way.
  std::uint64_t flowSteps = 0;

  /// Prints a console message (standard output).
  [[gnu::format(printf, 2, 3)]] void say(const char *format, ...);
  void sayText(std::string_view text) { platform.console(text); }
};
