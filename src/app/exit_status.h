#pragma once

#include "platform/output_file.h"

/// How a run of either program ends, as its process exit status. A signal (SIGTERM, SIGINT,
/// SIGHUP) ends the process with 128 + its number instead, once the temporary files are removed.
enum class ExitStatus : int {
  success = 0,    ///< every output was written completely; "--help", "-h", "--version"
  failed = 1,     ///< the command line was rejected, or an error was reported
  notWritten = 2, ///< an output could not be created or written completely, or memory ran out
};

/// The status as the process returns it.
constexpr int exitCode(ExitStatus status) {
  return static_cast<int>(status);
}

/// The status of a run whose last step was writing an output.
constexpr ExitStatus statusOf(OutputResult output) {
  return output == OutputResult::written ? ExitStatus::success : ExitStatus::notWritten;
}
