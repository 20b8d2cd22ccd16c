#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

/// One line of assembler source, cut into its parts. Views point into the line.
struct SourceLine {
  std::string_view lead;        ///< first word: a label, a name, a directive or a mnemonic
  bool leadColon = false;       ///< the lead word ends with a colon: a label
  bool leadAtColumn0 = false;   ///< the line starts with the lead word, without blanks
  std::string_view rest;        ///< everything after the lead word (and its colon), comment cut
  std::string_view second;      ///< the first word of rest, after blanks
  std::string_view afterSecond; ///< rest after that word
  std::string_view comment;     ///< after ";" or "#", when there is one
};

/// What can be wrong with a line as it is cut.
enum class LineProblem : std::uint8_t { none, unclosedString, controlInString };

/// The message of a problem.
std::string_view describe(LineProblem problem);

/// Cuts the line in one scan; a carriage return at its end is dropped. Returns none with every
/// part of out set, or what is wrong with the line: a string without its closing quote, or a
/// control character in a string; then out.rest starts where the problem is (the opening quote,
/// the control character) and the other parts mean nothing. Comments begin at ";" or "#"
/// outside double quotes, so strings may hold both. Words are runs of label characters (letters,
/// digits, "@", "_").
LineProblem splitSourceLine(std::string_view line, SourceLine &out);

/// The first word that follows another word of the same operand with only blanks between them
/// ("34" in "$12 34", which would otherwise read as "$1234"), outside double quotes; empty when
/// there is none. Words here are numbers, names, strings and parenthesized parts.
std::string_view trailingText(std::string_view operandText);

/// The operands of many lines, one after the other. Operands are separated by commas outside
/// double quotes and lose the blanks outside quotes. An operand is a view into its line, or, when
/// blanks inside it had to go, into a copy the store keeps; the lines must outlive the store.
class OperandStore {
public:
  /// A store whose list of operands takes its memory from memory.
  explicit OperandStore(std::pmr::memory_resource &memory) : operands_(&memory) {}

  /// Adds the operands of a text. An empty text gives no operand; an empty operand between
  /// commas stays as an empty text. Returns whether an operand had blanks inside it (outside
  /// quotes), where trailingText may find something.
  bool append(std::string_view text);
  std::size_t size() const { return operands_.size(); }
  std::string_view operator[](std::size_t index) const { return operands_[index]; }
  const std::string_view *data() const { return operands_.data(); }

private:
  std::pmr::vector<std::string_view> operands_;
  std::deque<std::string> copies_; ///< elements stay in place, so views into them stay valid
};

/// The operands of one text, as OperandStore gives them.
std::vector<std::string> splitOperands(std::string_view text);
