#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/console.h"

/// The only door to files and the console. main binds the real one; tests bind MemoryPlatform.
///
/// Files are read only when they are regular files. A file opened for writing is built under a
/// temporary name beside it and takes the name only when its stream is closed with everything
/// written; a stream destroyed without a close, or whose close fails, leaves the name as it was.
class Platform {
public:
  Platform() = default;
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;
  virtual ~Platform() = default;
  /// Opens a file in the working directory; nullptr when it cannot be opened, with the reason in
  /// failureReason.
  virtual std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) = 0;
  /// Creates a new file for writing under a name made of prefix, a part that no other run can
  /// take, and suffix; never through an existing name or link. The stream writes the file in
  /// place and keeps it when closed or destroyed. The name goes to createdName; nullptr when no
  /// such file can be created.
  virtual std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                                   std::string &createdName) = 0;
  /// Deletes a file; false when it could not be deleted.
  virtual bool remove(const std::string &name) = 0;
  /// True when both names lead to one existing file.
  virtual bool sameFile(const std::string &a, const std::string &b) { return a == b; }
  /// Why the last open or create failed, for standard error.
  virtual std::string failureReason() const { return {}; }
  /// True when the last open failed because nothing has that name.
  virtual bool failureWasMissing() const { return false; }
  /// Standard output: every message of the tool.
  virtual void console(std::string_view text) = 0;
  /// Standard error: the usage summary after a rejected command line, and the reasons behind
  /// files that could not be opened, read or written.
  virtual void errorConsole(std::string_view text) = 0;

  /// The program that reportFailure names; "sc61860dis" unless a run sets its own.
  void setProgramName(std::string_view name) { programName_ = name; }
  /// Puts "PROGRAM: NAME: REASON" on standard error.
  void reportFailure(std::string_view name, std::string_view reason) {
    std::string text = programName_;
    text += ": ";
    text += name;
    text += ": ";
    text += reason.empty() ? std::string_view("failed") : reason;
    text += '\n';
    errorConsole(text);
  }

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
  std::string programName_ = "sc61860dis";
};
