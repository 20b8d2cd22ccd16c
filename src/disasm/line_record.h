#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "disasm/reference.h"

/// What a line shows, where a printer lays it out differently.
enum class LineKind : std::uint8_t {
  code = 0,  ///< an instruction, or any other line
  text = 1,  ///< a string of characters ("DB "...")
  image = 2, ///< a picture file included by name ("INCBIN(name)")
};

/// What an operand field names, for printers that link it: the address, the label that names
/// it (or noLabel when it is shown as a number), and how the line uses it.
struct OperandTarget {
  static constexpr std::uint32_t noLabel = 0xFFFFFFFF;
  std::uint32_t address = 0;
  std::uint32_t label = noLabel; ///< index in the label table
  ReferenceUse use = ReferenceUse::jump;
  bool present = false; ///< the field names an address at all
};

/// The one work record for a line: a decoded instruction, a data line, an image line, or a
/// split symbol-file line. Every producer clears it before filling it. The label and its comment
/// are views into the label table, the mnemonic a view of static text: they stay valid while the
/// line is printed.
struct LineRecord {
  static constexpr std::uint32_t noLabel = OperandTarget::noLabel;

  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t cycleIndex = 0;
  std::array<std::uint8_t, 4> code{};
  std::uint8_t kindMark = 0; ///< with "/d": the OperandKind of the instruction, 0 for forward jumps
  LineKind kind = LineKind::code;
  std::string_view label;
  std::uint32_t labelIndex = noLabel; ///< the line's label in the label table
  std::string_view labelComment;      ///< the comment its label line shows
  std::string_view mnemonic;
  std::array<std::string, 5> operand;
  std::array<OperandTarget, 5> target{}; ///< what each operand field names
  std::string comment;
  /// "/art": the pixel rows of a Bits area, printed as comment lines between the label line and
  /// the main line of the area's first line.
  std::span<const std::string> art;

  void clear();
};
