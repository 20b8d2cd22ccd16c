#include "asm/listing.h"

#include <string>

#include "platform/format.h"

namespace {

/// Width of the address and byte columns: "AAAA: " and eight hex digits.
constexpr std::size_t codeColumns = 6 + 8;

} // namespace

bool writeListing(const Assembly &assembly, ByteStream &out) {
  std::string text;
  for (const ListingRow &row : assembly.listing) {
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
      if (!out.writeText(text)) return false;
      text.clear();
    }
  }
  return out.writeText(text) && !out.writeFailed();
}
