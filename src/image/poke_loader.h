#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/memory_image.h"
#include "platform/console.h"

class ByteStream;

/// Reads a BASIC program that carries machine code as "POKE address,byte,byte,..." statements
/// (decimal or "&H" hexadecimal values; line numbers, several statements a line separated by
/// ":", labels in double quotes, "REM" and every other statement skipped). The image covers the
/// lowest to the highest poked address; bytes no statement pokes stay zero; later statements win.
/// The first of addresses, if any, is the execute address. Messages go to the console; nullopt
/// after one. An image of length 0 means the program pokes nothing.
std::optional<MemoryImage> readPokeLoader(ByteStream &in, Console &console,
                                          std::span<const std::uint32_t> addresses);
