#pragma once

#include <string>

#include "platform/platform.h"

/// Files through POSIX descriptors, console on stdout and stderr.
class RealPlatform final : public Platform {
public:
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override;
  std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                           std::string &createdName) override;
  bool remove(const std::string &name) override;
  bool sameFile(const std::string &a, const std::string &b) override;
  std::string failureReason() const override { return failureReason_; }
  bool failureWasMissing() const override { return failureWasMissing_; }
  void console(std::string_view text) override;
  void errorConsole(std::string_view text) override;

private:
  void fail(int error);
  void fail(std::string reason);

  std::string failureReason_;
  bool failureWasMissing_ = false;
};

/// Makes the process safe to run whatever it inherited: any of descriptors 0 to 2 that is
/// closed is opened on the null device, so that no file the tool opens takes one of their
/// numbers and receives console text; and a console that went away (SIGPIPE) or a file size
/// limit (SIGXFSZ) make writes fail instead of killing the process halfway through an output.
/// False when a closed descriptor could not be filled.
bool prepareProcess();
