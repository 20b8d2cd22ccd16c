#pragma once

#include "platform/platform.h"

/// Files through std::FILE, console on stdout and stderr.
class RealPlatform final : public Platform {
public:
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override;
  bool remove(const std::string &name) override;
  void console(std::string_view text) override;
  void errorConsole(std::string_view text) override;
};
