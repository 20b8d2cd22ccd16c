#pragma once

#include <string_view>

#include "image/memory_image.h"
#include "platform/byte_stream.h"

/// Writes a BASIC program that POKEs the image into memory: DATA lines of a count, up to eight
/// bytes and their sum, in "&" hex, read by a loop that checks each line's sum and names the
/// line whose sum is wrong. The name goes into the first line's remark.
void writeLoaderProgram(const MemoryImage &image, std::string_view name, ByteStream &out);
