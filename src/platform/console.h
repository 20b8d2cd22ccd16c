#pragma once

#include <string_view>

/// Where the tool's messages go (standard output for a real run, a string in tests). Lower
/// layers print through it without knowing the run.
class Console {
public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  /// Prints a printf-formatted message.
  [[gnu::format(printf, 2, 3)]] void say(const char *format, ...);
};
