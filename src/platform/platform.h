#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/console.h"

/// The only door to files and the console. main binds the real one; tests bind MemoryPlatform.
class Platform {
public:
  Platform() = default;
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;
  virtual ~Platform() = default;
  /// Opens a file in the working directory; nullptr when it cannot be opened.
  virtual std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) = 0;
  /// Deletes a file; false when it could not be deleted.
  virtual bool remove(const std::string &name) = 0;
  /// Standard output: every message of the tool.
  virtual void console(std::string_view text) = 0;
  /// Standard error: only the usage summary after a rejected command line.
  virtual void errorConsole(std::string_view text) = 0;
  /// The console as a message sink for the layers that only print.
  Console &messages() { return messages_; }

private:
  class StandardOutput : public Console {
  public:
    explicit StandardOutput(Platform &platform) : platform_(platform) {}
    void write(std::string_view text) override { platform_.console(text); }

  private:
    Platform &platform_;
  };
  StandardOutput messages_{*this};
};
