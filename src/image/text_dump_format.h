#pragma once

#include <string_view>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// Loads a text hex dump at the first load address. loaded, or failed after printing the message.
LoadResult readTextDump(ByteStream &in, Console &console, const LoadAddresses &addresses,
                        MemoryImage &image);
