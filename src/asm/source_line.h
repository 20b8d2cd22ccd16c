#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One line of assembler source, cut into its parts. Views point into the line.
struct SourceLine {
  std::string_view lead;      ///< first word: a label, a name, a directive or a mnemonic
  bool leadColon = false;     ///< the lead word ends with a colon: a label
  bool leadAtColumn0 = false; ///< the line starts with the lead word, without blanks
  std::string_view rest;      ///< everything after the lead word (and its colon), comment cut
  std::string_view comment;   ///< after ";" or "#", when there is one
};

/// Cuts the line; a carriage return at its end is dropped. Returns an empty text, or what is
/// wrong with the line: a string without its closing quote, or a control character in a string.
/// Comments begin at ";" or "#" outside double quotes, so strings may hold both.
std::string splitSourceLine(std::string_view line, SourceLine &out);

/// The first word of a text after blanks: a run of label characters (letters, digits, "@",
/// "_"); the text after it goes to rest.
std::string_view takeWord(std::string_view text, std::string_view &rest);

/// Operands separated by commas outside double quotes, with blanks outside quotes removed.
/// An empty text gives no operand; an empty operand between commas stays as an empty text.
std::vector<std::string> splitOperands(std::string_view text);
/// splitOperands adding the operands at the end of out.
void appendOperands(std::string_view text, std::vector<std::string> &out);
