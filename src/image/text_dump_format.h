#pragma once

struct RunState;

/// Loads a text hex dump at the first "/adr" address. 0, or 1 after printing the message.
int readTextDumpImage(RunState &run);
