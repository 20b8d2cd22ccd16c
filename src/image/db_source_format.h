#pragma once

#include <cstdint>
#include <string_view>

#include "image/memory_image.h"
#include "platform/byte_stream.h"

/// How the lines of DB source are laid out: as listing lines (address, bytes, characters before
/// the statement), as plain source, or as source with the address and bytes in a comment; with
/// tabs or with spaces between the columns.
struct SourceLayout {
  enum class Form : std::uint8_t { listing, plain, addressed };
  Form form = Form::listing;
  bool tabs = true;
};

/// The names of addresses, for DB source that keeps the labels of the image.
class LabelLookup {
public:
  /// The label at the address; empty for none.
  virtual std::string_view labelAt(std::uint32_t address) const = 0;

protected:
  ~LabelLookup() = default;
};

/// Writes the image as "ORG" and "DB" lines of 1 to 4 bytes. With labels, a line ends before a
/// labelled address and the label gets a line of its own.
void writeDbSource(const MemoryImage &image, const SourceLayout &layout, const LabelLookup *labels,
                   ByteStream &out);
