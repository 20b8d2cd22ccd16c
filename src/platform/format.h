#pragma once

#include <cstdarg>
#include <string>

/// printf into a std::string; the one place where the tool's printf formats are expanded.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char *format, ...);
/// The same with a va_list, for run-time formats.
std::string formatTextV(const char *format, std::va_list args);
