#pragma once

#include <optional>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// True when the first token of the stream starts with ":", as an Intel HEX record does; the
/// stream is moved back to its start. nullopt when it cannot be moved back.
std::optional<bool> startsWithIntelHexRecord(ByteStream &in);

/// Loads the input stream into the image. loaded, or failed after printing the reader's
/// message.
LoadResult readIntelHex(ByteStream &in, Console &console, const LoadAddresses &addresses,
                        MemoryImage &image);
/// Writes the image as Intel HEX records.
void writeIntelHex(const MemoryImage &image, ByteStream &out);
