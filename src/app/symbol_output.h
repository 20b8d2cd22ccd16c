#pragma once

#include "app/exit_status.h"
#include "app/run_settings.h"

class DataAreaTable;
class LabelTable;
class Platform;

/// With "/sym": writes the labels and data areas of the finished disassembly to NAME.sym beside
/// the source and prints "Symbol File Created.\n". The file is deleted when it lost data.
ExitStatus writeSymbolFile(Platform &platform, const RunSettings &settings,
                           const LabelTable &labels, const DataAreaTable &areas);
