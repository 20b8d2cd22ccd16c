#pragma once

#include <array>
#include <cstdint>
#include <string>

/// Which conversion replaces the disassembly.
enum class ConversionKind : std::uint8_t {
  none,
  bin,
  bmp,
  monoBmp,
  db,
  pbf,
  basic,
  pjHex,
  intelHex
};

/// Listing, or assembler source without or with address comments.
enum class SourceMode : std::uint8_t { listing = 0, plain = 1, addressed = 2 };

/// The option values of the command line; filled once, read by everything else.
struct RunSettings {
  std::string sourceName;
  ConversionKind conversion = ConversionKind::none;
  std::uint32_t bitmapAddress = 0;
  std::array<std::uint32_t, 6> addresses{};
  std::uint32_t addressCount = 0;
  SourceMode sourceMode = SourceMode::listing;
  bool labelOffsets = false;
  bool startAtExecute = false;
  bool detectData = false;
  bool useTabs = true;
  bool explain = false;
  bool imageFiles = false;
  bool traceFlow = false; ///< "/f": trace the code from its entry points before the passes
  /// "/sym": a disassembly also writes what it learned (labels, areas) as a symbol file.
  bool writeSymbols = false;
  /// "/xref": the listing ends with a cross-reference of the labels; source output comments
  /// each label definition with its references.
  bool crossReference = false;

  bool isBitmapConversion() const {
    return conversion == ConversionKind::bmp || conversion == ConversionKind::monoBmp;
  }
};

inline constexpr const char *bannerTitle = "SC61860 DISASSEMBLER ";
inline constexpr const char *bannerRevision = "Rev 0.15a";
