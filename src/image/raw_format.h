#pragma once

#include <string_view>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// Loads the input as raw bytes at the first load address. loaded, or failed after printing the
/// message.
LoadResult readRaw(ByteStream &in, Console &console, const LoadAddresses &addresses,
                   MemoryImage &image);
/// Writes the image bytes unchanged.
void writeRaw(const MemoryImage &image, ByteStream &out);
