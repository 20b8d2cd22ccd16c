#pragma once

#include <string_view>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// True when a line is one of an addressed hex dump: an address followed by ":" (xxd,
/// "ADDR: bytes"), or by bytes and a character column in "|...|" (hexdump -C) or ">...<"
/// (od -A x -t x1z).
bool isAddressedDumpLine(std::string_view line);

/// Loads an addressed hex dump. The first line's address is the load address unless "/adr"
/// gives one; later addresses place their bytes (gaps are zero; "*" repeats the line before up
/// to the next address); the character column is ignored. loaded, or failed after printing the
/// message.
LoadResult readAddressedDump(ByteStream &in, Console &console, const LoadAddresses &addresses,
                             MemoryImage &image);
