#pragma once

#include <memory>
#include <string>

#include "app/run_settings.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/platform.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"
#include "symbols/symbol_reader.h"

/// The values a run holds, side by side, for tests that call the library's steps one at a time:
/// the settings, the image, the tables and the streams a step reads or writes.
struct RunParts {
  explicit RunParts(Platform &p) : platform(p) {}
  RunParts(const RunParts &) = delete;
  RunParts &operator=(const RunParts &) = delete;

  Platform &platform;
  RunSettings settings;
  MemoryImage image;
  LabelTable labels;
  DataAreaTable areas;
  SymbolReaderState symbolReader;
  std::string outputName;
  std::unique_ptr<ByteStream> input;
  std::unique_ptr<ByteStream> output;
};
