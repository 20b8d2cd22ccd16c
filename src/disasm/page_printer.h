#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/line_printer.h"
#include "disasm/line_record.h"
#include "symbols/label_table.h"

/// In the page's markup, an address link's target is written as this byte and four hex digits of
/// the address; the page resolves it to the line that holds the address once every line is
/// known. Text never carries the byte: control characters are escaped.
inline constexpr char pageAddressMarker = '\x01';

/// Text as HTML: markup characters as references, control characters as a middle dot; in an
/// attribute value the double quote too.
void appendEscaped(std::string &out, std::string_view text, bool attribute = false);

/// A link to the definition of the label `name`, showing `shown`.
void appendLabelLink(std::string &out, std::string_view name, std::string_view shown);
inline void appendLabelLink(std::string &out, std::string_view name) {
  appendLabelLink(out, name, name);
}

/// A link to the line that holds an image address, showing `text`.
void appendAddressLink(std::string &out, std::uint32_t address, std::string_view text);

/// The definition of a label: its name with the id that label links name.
void appendDefinition(std::string &out, std::string_view name);

/// Prints lines as the page shows them, from the same records and layout as the listing.
class PagePrinter {
public:
  /// `labels` names the labels that operands link to; only addresses of the image
  /// [imageStart, imageStart + imageSize) become address links.
  PagePrinter(const LabelEntries &labels, std::uint32_t imageStart, std::size_t imageSize)
      : labels_(labels), imageStart_(imageStart), imageSize_(imageSize) {}

  bool inImage(std::uint32_t address) const {
    return address >= imageStart_ && address - imageStart_ < imageSize_;
  }

  /// Appends the line to `out`: the text printLine gives for the layout, escaped, with the label
  /// as its definition, each operand whose target has a label linked to that label's definition,
  /// an operand naming another image address and each image address in a comment ("402Ch",
  /// "$402C") linked to its line, and `picture` (markup) between the label line and the rest.
  /// Returns where in `out` the label line's text ends, for what the page adds to a definition;
  /// npos when the line has no label.
  std::size_t print(const LineRecord &line, const LineLayout &layout, std::string_view picture,
                    std::string &out);

  /// A comment's text with the image addresses in it linked to their lines.
  void appendComment(std::string &out, std::string_view text) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  void appendOperand(std::string &out, std::string_view text, const OperandTarget &target) const;

  const LabelEntries &labels_;
  std::uint32_t imageStart_;
  std::size_t imageSize_;
  std::string text_; ///< the plain text of the line being printed, reused
};
