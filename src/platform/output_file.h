#pragma once

#include <memory>
#include <string>

#include "platform/byte_stream.h"
#include "platform/platform.h"

/// Exit status of a run whose output could not be written completely.
inline constexpr int exitWriteFailed = 2;
/// Exit status of a run that ran out of memory: like a failed write, nothing unfinished is left.
inline constexpr int exitOutOfMemory = 2;

/// Closes output, which puts the file in place, and releases it. When anything written was lost,
/// prints "File Write Error.\n" (the reason on standard error) and returns false: the incomplete
/// file is dropped and a file of that name keeps its old content. A writer prints its "... File
/// Created." only on true.
bool finishOutput(Platform &platform, std::unique_ptr<ByteStream> &output,
                  const std::string &fileName);
