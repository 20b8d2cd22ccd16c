/*
 * Renders an assembly as listing text: for each listing row, an optional right-aligned line
 * number, the address and hex bytes the row holds, then the source text padded to a fixed column.
 * Text builds up in one string that is written out whenever it reaches writeBlockSize, so long
 * listings need not be held whole. With the map option a table of every name follows, sorted by
 * name and then by value.
 */
#include "asm/listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/format.h"

namespace {

/// Width of the address and byte columns: "AAAA: " and eight hex digits.
constexpr std::size_t codeColumns = 6 + 8;

void appendMap(const Assembly &assembly, std::string &text) {
  std::vector<const AssembledName *> order;
  order.reserve(assembly.names.size());
  // The name column is at least four characters wide, plus two blanks after the longest name.
  std::size_t width = 4;
  for (const AssembledName &name : assembly.names) {
    order.push_back(&name);
    width = std::max(width, name.name.size());
  }
  const auto section = [&](std::string_view title) {
    text += '\n';
    text += title;
    text += '\n';
    for (const AssembledName *name : order) {
      text += name->name;
      text.append(width + 2 - name->name.size(), ' ');
      text += '$';
      // Values above $FFFF get eight hex digits, the rest four.
      appendHex(text, name->value, name->value > 0xFFFF ? 8 : 4);
      text += name->isLabel ? "  label\n" : "  EQU\n";
    }
  };
  std::stable_sort(order.begin(), order.end(), [](const AssembledName *a, const AssembledName *b) {
    return a->name < b->name;
  });
  section("Names by name:");
  // The sort is stable, so names of equal value keep the name order left by the first sort.
  std::stable_sort(order.begin(), order.end(), [](const AssembledName *a, const AssembledName *b) {
    return a->value < b->value;
  });
  section("Names by value:");
}

} // namespace

OutputResult writeListing(const Assembly &assembly, ByteStream &out,
                          const ListingOptions &options) {
  std::string text;
  for (const ListingRow &row : assembly.listing) {
    if (options.lineNumbers) {
      const std::size_t start = text.size();
      if (row.hasText) appendDecimal(text, row.line);
      // The number is right-aligned in six columns: 42 gets four blanks before it, and a row
      // without text gets six blanks.
      text.insert(start, 6 - std::min<std::size_t>(6, text.size() - start), ' ');
      text += "  ";
    }
    const std::size_t lineStart = text.size();
    if (row.count != 0) {
      appendHex(text, row.address, 4);
      text += ": ";
      for (std::uint32_t i = 0; i < row.count; ++i)
        appendHex(text, assembly.image.data[row.offset + i], 2);
    }
    if (row.hasText) {
      text.append(codeColumns - (text.size() - lineStart), ' ');
      text += "  ";
      text += row.text;
    }
    text += '\n';
    if (text.size() >= writeBlockSize) {
      if (!out.writeText(text)) return OutputResult::notWritten;
      text.clear();
    }
  }
  if (options.map) appendMap(assembly, text);
  return out.writeText(text) && !out.writeFailed() ? OutputResult::written
                                                   : OutputResult::notWritten;
}
