#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

/// printf into a std::string; the one place where the tool's printf formats are expanded.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char *format, ...);
/// The same with a va_list, for run-time formats.
std::string formatTextV(const char *format, std::va_list args);

/// Appends the value as "%0NX" would: upper-case hex, at least minDigits digits, more when the
/// value needs them. The hot paths use it instead of a printf call per operand.
void appendHex(std::string &out, std::uint32_t value, int minDigits);
/// Appends the value as "%u" would.
void appendDecimal(std::string &out, std::uint32_t value);
