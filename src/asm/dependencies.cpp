#include "asm/dependencies.h"

#include <set>

namespace {

/// A file name as make reads it; false for one with a line break.
bool appendMakeName(std::string &text, std::string_view name) {
  std::size_t backslashes = 0;
  for (const char c : name) {
    if (c == '\n' || c == '\r') return false;
    if (c == ' ' || c == '\t') {
      // The backslashes before a blank are doubled, so that the blank's own one stays its own.
      text.append(backslashes + 1, '\\');
    } else if (c == '#') {
      text += '\\';
    } else if (c == '$') {
      text += '$';
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    text += c;
  }
  return true;
}

} // namespace

std::optional<std::string> dependencyRule(std::string_view target, const Assembly &assembly) {
  std::string text;
  if (!appendMakeName(text, target)) return std::nullopt;
  text += ':';
  std::set<std::string_view> named;
  for (const FileRead &read : assembly.filesRead) {
    if (read.name == "-" || !named.insert(read.name).second) continue;
    text += named.size() == 1 ? " " : " \\\n ";
    if (!appendMakeName(text, read.name)) return std::nullopt;
  }
  text += '\n';
  return text;
}
