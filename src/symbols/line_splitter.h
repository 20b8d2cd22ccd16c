#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct LineRecord;

/// A split symbol-file line in fixed buffers: no field grows past fieldLimit characters and no
/// label past labelLimit, and the comment is a view into the line, so splitting allocates
/// nothing.
struct SymbolLineFields {
  static constexpr std::size_t fieldCount = 4;  ///< the word and up to three operands
  static constexpr std::size_t fieldLimit = 32; ///< a field reaching this length is too long
  static constexpr std::size_t labelLimit = 16; ///< longest label before a colon

  std::array<std::array<char, fieldLimit>, fieldCount> fieldText;
  std::array<std::size_t, fieldCount> fieldSize{};
  std::array<char, labelLimit> labelText;
  std::size_t labelSize = 0;
  std::string_view comment; ///< part of the line that was split

  std::string_view field(std::size_t index) const {
    return {fieldText[index].data(), fieldSize[index]};
  }
  std::string_view label() const { return {labelText.data(), labelSize}; }
};

/// Splits one symbol-file line into label, fields 0 to 3 and comment; on an error the fields
/// hold what was split up to it. 0, or 3, 4, 6, 7 or 8.
int splitSymbolLine(std::string_view line, SymbolLineFields &fields);
/// The same split into a record: label, operand[0..3] and comment.
int splitSymbolLine(std::string_view line, LineRecord &record);
