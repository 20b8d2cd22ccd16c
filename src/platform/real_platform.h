#pragma once

#include <string>

#include "platform/platform.h"

/// Files through POSIX descriptors, console on stdout and stderr.
class RealPlatform final : public Platform {
public:
  void beginRun() override { runFiles_.clear(); }
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override;
  std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                           std::string &createdName) override;
  bool remove(const std::string &name) override;
  bool sameFile(const std::string &a, const std::string &b) override;
  std::string failureReason() const override { return failureReason_; }
  bool failureWasMissing() const override { return failureWasMissing_; }
  void removeTemporaries() override;

  /// For the streams: the files of the run, and the message about a kept old file.
  RunFiles &runFiles() { return runFiles_; }
  void tellKept(const std::string &name, const std::string &backupName) {
    reportKept(name, backupName);
  }

protected:
  void standardOutput(std::string_view text) override;
  void standardError(std::string_view text) override;

private:
  std::unique_ptr<ByteStream> openForWriting(const std::string &name, OpenMode mode);
  void fail(int error);
  void fail(std::string reason);

  RunFiles runFiles_;
  std::string failureReason_;
  bool failureWasMissing_ = false;
};

/// Makes the process safe to run whatever it inherited: any of descriptors 0 to 2 that is
/// closed is opened on the null device, so that no file the tool opens takes one of their
/// numbers and receives console text; a console that went away (SIGPIPE) or a file size limit
/// (SIGXFSZ) make writes fail instead of killing the process halfway through an output; and
/// SIGTERM, SIGINT and SIGHUP first remove the temporary files of outputs being built, then end
/// the process by the same signal. False when a closed descriptor could not be filled.
bool prepareProcess();
