#pragma once

#include "asm/assembler.h"
#include "platform/byte_stream.h"
#include "platform/output_file.h"

/// Writes the listing of an assembly: each source line with the address and the bytes it
/// gave ("4000: 02FF      " before the line), at most four bytes a row; the further bytes of
/// a longer line follow on rows of their own. notWritten when the stream lost output; the stream
/// is left open either way.
/// With lineNumbers each row starts with the number of its line in its file (blank on rows of
/// further bytes); with map the listing ends with the names sorted by name, then by value.
struct ListingOptions {
  bool lineNumbers = false;
  bool map = false;
};
OutputResult writeListing(const Assembly &assembly, ByteStream &out,
                          const ListingOptions &options = {});
