#pragma once

#include <string>
#include <vector>

class Platform;

/// The library entry: the argument vector (tool name first) in, the exit status out.
int runTool(const std::vector<std::string> &args, Platform &platform);
