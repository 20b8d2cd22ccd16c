#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_stream.h"
#include "platform/platform.h"

/// How an output ended: complete in its file, or not written (it could not be created, or
/// something written was lost); a file that is not written leaves nothing unfinished behind.
enum class OutputResult : std::uint8_t { written, notWritten };

/// Closes output, which puts the file in place, and releases it. When anything written was lost,
/// prints "File Write Error.\n" (the reason on standard error) and gives notWritten: the
/// incomplete file is dropped and a file of that name keeps its old content. A writer prints its
/// "... File Created." only once the output is written.
OutputResult finishOutput(Platform &platform, std::unique_ptr<ByteStream> &output,
                          const std::string &fileName);
