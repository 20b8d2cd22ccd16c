#pragma once

#include <string>

struct RunState;

/// Exit status of a run whose output could not be written completely.
inline constexpr int exitWriteFailed = 2;

/// Closes run.output, which puts the file in place. When anything written was lost, prints
/// "File Write Error.\n" (the reason on standard error) and returns false: the incomplete file is
/// dropped and a file of that name keeps its old content. A writer prints its "... File
/// Created." only on true.
bool finishOutput(RunState &run, const std::string &fileName);
