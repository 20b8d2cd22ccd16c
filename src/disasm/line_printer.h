#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "disasm/line_record.h"
#include "platform/format.h"

/// Listing, or assembler source without or with address comments.
enum class SourceMode : std::uint8_t { listing = 0, plain = 1, addressed = 2 };

/// How lines are laid out: the output mode, tabs or blanks between the columns, and the line end.
struct LineLayout {
  SourceMode mode = SourceMode::listing;
  bool tabs = true;
  bool crlf = false; ///< "\r\n" at each line end, else "\n"
};

/// Where printLine put the parts of a line, as offsets from the start of its text, for printers
/// that mark them up. A part the line does not show is empty (begin == end).
struct PrintedParts {
  struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  Part labelName;           ///< the label's name on its label line
  Part labelComment;        ///< the label's comment on its label line
  Part labelLine;           ///< the label line without its line end
  std::size_t mainLine = 0; ///< where the "/art" comment lines, then the main line start
  std::array<Part, 5> operand;
  Part comment; ///< the line's comment on the main line
};

/// The text of a line: its label line (with the label's comment) when it has a label, the "/art"
/// comment lines, the main line, and in addressed source the comment lines that continue a string
/// of five or six characters. Only prints: the record holds everything it shows.
void printLine(const LineRecord &line, const LineLayout &layout, std::string &out);

/// The most bytes printLine gives for the line. Inline: the line writer asks it for every line.
inline std::size_t printedSizeBound(const LineRecord &line) {
  // Fixed columns and fills stay well below the slack; the variable texts are counted, and each
  // character of a string operand can take a continuation line of about eight characters.
  std::size_t bound = 512 + 2 * line.label.size() + line.labelComment.size() +
                      line.mnemonic.size() + line.comment.size() + 9 * line.operand[0].size();
  for (const std::string &operand : line.operand)
    bound += operand.size();
  for (const std::string &row : line.art)
    bound += row.size() + 3;
  return bound;
}

/// printLine into room of printedSizeBound(line) bytes at out; returns the end of the text. With
/// parts, also says where each part went.
char *printLine(const LineRecord &line, const LineLayout &layout, char *out,
                PrintedParts *parts = nullptr);
