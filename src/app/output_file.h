#pragma once

#include <string>

struct RunState;

/// Exit status of a run whose output could not be written completely.
inline constexpr int exitWriteFailed = 2;

/// Closes run.output. When anything written was lost, prints "File Write Error.\n", deletes the
/// incomplete file and returns false; a writer prints its "... File Created." only on true.
bool finishOutput(RunState &run, const std::string &fileName);
