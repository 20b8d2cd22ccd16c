#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "app/run_settings.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"
#include "symbols/symbol_reader.h"

/// Everything one run of the tool reads and writes. A fresh object per run.
struct RunState {
  explicit RunState(Platform &p) : platform(p) {}
  RunState(const RunState &) = delete;
  RunState &operator=(const RunState &) = delete;

  Platform &platform;
  RunSettings settings;
  MemoryImage image;
  LabelTable labels;
  DataAreaTable areas;
  SymbolReaderState symbolReader;
  /// The symbol file stopped on an error: the run goes on, but does not end in success.
  bool symbolFileFailed = false;
  std::string outputName;
  std::unique_ptr<ByteStream> input;
  std::unique_ptr<ByteStream> output;
  /// Work of the disassembly's decode steps and of the flow trace ("/f"), with the tables'
  /// probe counts a measure of the run's work.
  std::uint64_t decodeSteps = 0;
  std::uint64_t flowSteps = 0;
  /// With "/xref": the uses of labels the disassembly recorded.
  std::size_t crossReferences = 0;

  /// Prints a console message (standard output).
  [[gnu::format(printf, 2, 3)]] void say(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    platform.console(formatTextV(format, args));
    va_end(args);
  }
  void sayText(std::string_view text) { platform.console(text); }
};
