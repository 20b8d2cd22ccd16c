#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "disasm/line_record.h"

/// Listing, or assembler source without or with address comments.
enum class SourceMode : std::uint8_t { listing = 0, plain = 1, addressed = 2 };

/// How lines are laid out: the output mode, tabs or blanks between the columns, and the line end.
struct LineLayout {
  SourceMode mode = SourceMode::listing;
  bool tabs = true;
  bool crlf = false; ///< "\r\n" at each line end, else "\n"
};

/// The text of a line: its label line (with the label's comment) when it has a label, the main
/// line, and in addressed source the comment lines that continue a string of five or six
/// characters. Only prints: the record holds everything it shows.
void printLine(const LineRecord &line, const LineLayout &layout, std::string &out);

/// The most bytes printLine gives for the line.
std::size_t printedSizeBound(const LineRecord &line);
/// printLine into room of printedSizeBound(line) bytes at out; returns the end of the text.
char *printLine(const LineRecord &line, const LineLayout &layout, char *out);
