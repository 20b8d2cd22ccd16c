#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "symbols/messages.h"

class DataAreaTable;
class LabelTable;
class Platform;

/// State of the "symbol.h" reader: include stack and conditional sections.
struct SymbolReaderState {
  static constexpr std::size_t maxIncludes = 255;
  std::unique_ptr<ByteStream> mainStream;
  std::vector<std::unique_ptr<ByteStream>> includes; ///< most recent last
  std::vector<std::string> includeNames;             ///< their names, for error reports
  std::uint8_t skipping = 0;
  std::uint32_t conditionalDepth = 0;
  std::array<std::uint8_t, 256> savedSkipping{};

  void reset() {
    mainStream.reset();
    includes.clear();
    includeNames.clear();
    skipping = 0;
    conditionalDepth = 0;
    savedSkipping.fill(0);
  }
};

/// Name of the symbol file, read from the working directory.
inline constexpr const char *symbolFileName = "symbol.h";

/// Reads the symbol file ("symbol.h" unless named) and its includes into the label and area tables.
/// endOfSymbolFile at the normal end or without a symbol file, symbolFileUnreadable or
/// symbolFileReadFailed, else the message that stopped reading (all already said).
Message readSymbolFile(Platform &platform, LabelTable &labels, DataAreaTable &areas,
                       SymbolReaderState &state, const std::string &fileName = symbolFileName);
