#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// Loads the input stream into the image. loaded, or failed after printing the reader's
/// message.
LoadResult readPbf(ByteStream &in, Console &console, const LoadAddresses &addresses,
                   MemoryImage &image);
/// Writes the image in PBF lines under a header naming headerName (the output file).
void writePbf(const MemoryImage &image, std::string_view headerName, ByteStream &out);

/// Name written into PBF and BASIC headers: output name without its path, in capitals, with
/// ".BIN" or ".EXE". Characters that separate fields or lines for the readers of these formats
/// (",", "'", ";", CR, LF and the end-of-file mark) become "_", and the part before the
/// extension is cut so that the whole name has at most maxLength characters.
std::string imageName(std::string_view outputName, std::uint32_t execute, std::size_t maxLength);
