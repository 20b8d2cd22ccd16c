#pragma once

#include <cstddef>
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

/// Cuts the line in one scan; a carriage return at its end is dropped. Returns an empty text with
/// every part of out set, or what is wrong with the line (then the parts mean nothing): a string
/// without its closing quote, or a control character in a string. Comments begin at ";" or "#"
/// outside double quotes, so strings may hold both. Words are runs of label characters (letters,
/// digits, "@", "_").
std::string_view splitSourceLine(std::string_view line, SourceLine &out);

/// The operands of many lines, one after the other. Operands are separated by commas outside
/// double quotes and lose the blanks outside quotes. An operand is a view into its line, or, when
/// blanks inside it had to go, into a copy the store keeps; the lines must outlive the store.
class OperandStore {
public:
  /// Adds the operands of a text. An empty text gives no operand; an empty operand between
  /// commas stays as an empty text.
  void append(std::string_view text);
  std::size_t size() const { return operands_.size(); }
  std::string_view operator[](std::size_t index) const { return operands_[index]; }
  const std::string_view *data() const { return operands_.data(); }

private:
  std::pmr::vector<std::string_view> operands_;
  std::deque<std::string> copies_; ///< elements stay in place, so views into them stay valid
};

/// The operands of one text, as OperandStore gives them.
std::vector<std::string> splitOperands(std::string_view text);
