#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/byte_stream.h"

struct RunState;

/// State of the "symbol.h" reader: include stack and conditional sections.
struct SymbolReaderState {
  static constexpr std::size_t maxIncludes = 255;
  std::unique_ptr<ByteStream> mainStream;
  std::vector<std::unique_ptr<ByteStream>> includes; ///< most recent last
  std::uint8_t skipping = 0;
  std::uint32_t conditionalDepth = 0;
  std::array<std::uint8_t, 256> savedSkipping{};

  void reset() {
    mainStream.reset();
    includes.clear();
    skipping = 0;
    conditionalDepth = 0;
    savedSkipping.fill(0);
  }
};

/// Name of the symbol file, read from the working directory.
inline constexpr const char *symbolFileName = "symbol.h";

/// Reads "symbol.h" and its includes. 1 at the normal end or without a symbol file, else the
/// message code that stopped reading (already printed).
int readSymbolFile(RunState &run);
