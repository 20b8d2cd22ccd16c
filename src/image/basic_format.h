#pragma once

#include <string_view>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// Loads the input stream into the image. loaded, or failed after printing the reader's
/// message.
LoadResult readBasic(ByteStream &in, Console &console, const LoadAddresses &addresses,
                     MemoryImage &image);
/// Writes the image as BASIC DATA lines under a header naming headerName (the output file).
void writeBasic(const MemoryImage &image, std::string_view headerName, ByteStream &out);
