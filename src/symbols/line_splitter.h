#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "symbols/messages.h"

/// A split symbol-file line. A field whose characters follow on from each other in the line is a
/// view into it; a field gathered from separate runs is copied to its fixed buffer, and no field
/// grows past fieldLimit characters nor a label past labelLimit. The comment is a view into the
/// line, so splitting allocates nothing. The views are valid while the line is.
struct SymbolLineFields {
  static constexpr std::size_t fieldCount = 4;  ///< the word and up to three operands
  static constexpr std::size_t fieldLimit = 32; ///< a field reaching this length is too long
  static constexpr std::size_t labelLimit = 16; ///< longest label before a colon

  std::array<std::array<char, fieldLimit>, fieldCount> fieldText;
  std::array<const char *, fieldCount> fieldData{};
  std::array<std::size_t, fieldCount> fieldSize{};
  std::array<char, labelLimit> labelText;
  std::string_view labelView;
  std::string_view comment; ///< part of the line that was split
  /// For each field that is not empty: whether it holds only characters of label names, so
  /// that a name taken from it needs no further look at its characters.
  std::array<bool, fieldCount> fieldOfLabelCharacters{};
  bool labelOfLabelCharacters = false; ///< the same for the label

  std::string_view field(std::size_t index) const { return {fieldData[index], fieldSize[index]}; }
  std::string_view label() const { return labelView; }
};

/// Splits one symbol-file line into label, fields 0 to 3 and comment; on an error the fields
/// hold what was split up to it. ok, or operandTooLong, labelTooLong, illegalOperand,
/// illegalParenthesis or labelAlreadyDefined.
Message splitSymbolLine(std::string_view line, SymbolLineFields &fields);
