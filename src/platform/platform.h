#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/console.h"

/// What makes two names one file: its device and its inode number.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity &) const = default;
};

/// The files one run has read and written, so that no output of the run replaces any of them,
/// whatever name leads to it.
class RunFiles {
public:
  void clear() {
    read_.clear();
    written_.clear();
  }
  void noteRead(FileIdentity file) { read_.push_back(file); }
  void noteWritten(FileIdentity file) { written_.push_back(file); }
  /// Why an output may not replace the file, or empty when it may.
  std::string_view clash(FileIdentity file) const {
    for (const FileIdentity &seen : read_)
      if (seen == file) return "is a file this run reads; it is not replaced";
    for (const FileIdentity &seen : written_)
      if (seen == file) return "is a file this run has written; it is not replaced";
    return {};
  }

private:
  // A run reads and writes a handful of files: a list is enough.
  std::vector<FileIdentity> read_;
  std::vector<FileIdentity> written_;
};

/// Where console() text goes.
enum class ConsoleRoute : std::uint8_t {
  standardOutput, ///< the usual place
  standardError,  ///< standard output carries the run's output ("-o -")
  quiet,          ///< "-q": dropped; standard error still gets every reason
};

/// The only door to files and the console. main binds the real one; tests bind MemoryPlatform.
///
/// Files are read only when they are regular files. A file opened for writing is built under a
/// temporary name beside it and takes the name only when its stream is closed with everything
/// written; a stream destroyed without a close, or whose close fails, leaves the name as it was.
/// A replaced file whose content differs is kept as NAME~ in the same step. No output replaces
/// a file the run has read or written (compared by identity, not by name). A name that leads to
/// a device, FIFO or terminal is written straight; a link to a regular file replaces that file
/// and stays a link.
class Platform {
public:
  Platform() = default;
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;
  virtual ~Platform() = default;
  /// Starts a run: the files of an earlier run may be replaced again.
  virtual void beginRun() {}
  /// Opens a file in the working directory; nullptr when it cannot be opened, with the reason in
  /// failureReason. Opening the name set by writeStandardOutputAs for writing gives standard
  /// output, the name set by readStandardInputAs for reading standard input (a pipe too).
  virtual std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) = 0;
  /// Creates a new file for writing under a name made of prefix, a part that no other run can
  /// take, and suffix; never through an existing name or link. The stream writes the file in
  /// place and keeps it when closed or destroyed; rewindForReading reads it back through the
  /// same descriptor. The name goes to createdName; nullptr when no such file can be created.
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
  /// Every message of the tool: standard output, unless the route says otherwise.
  void console(std::string_view text) {
    if (route_ == ConsoleRoute::standardOutput)
      standardOutput(text);
    else if (route_ == ConsoleRoute::standardError)
      standardError(text);
  }
  /// Standard error: the usage summary after a rejected command line, and the reasons behind
  /// files that could not be opened, read or written.
  void errorConsole(std::string_view text) { standardError(text); }
  void setConsoleRoute(ConsoleRoute route) { route_ = route; }
  /// Writing this name ("-") goes to standard output; empty: no name does.
  void writeStandardOutputAs(std::string_view name) { standardOutputName_ = name; }
  const std::string &standardOutputName() const { return standardOutputName_; }
  /// Reading this name ("-") reads standard input; empty: no name does.
  void readStandardInputAs(std::string_view name) { standardInputName_ = name; }
  const std::string &standardInputName() const { return standardInputName_; }
  /// Removes the temporary files of outputs still being built (after running out of memory).
  virtual void removeTemporaries() {}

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

  /// Puts "PROGRAM: REASON" on standard error, for a problem of no particular file.
  void reportProblem(std::string_view reason) {
    std::string text = programName_;
    text += ": ";
    text += reason;
    text += '\n';
    errorConsole(text);
  }

  /// The console as a message sink for the layers that only print.
  Console &messages() { return messages_; }

protected:
  virtual void standardOutput(std::string_view text) = 0;
  virtual void standardError(std::string_view text) = 0;
  /// Prints that the old content of a replaced file is kept under another name.
  void reportKept(std::string_view name, std::string_view backupName) {
    std::string text = "Previous [";
    text += name;
    text += "] kept as [";
    text += backupName;
    text += "].\n";
    console(text);
  }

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
  std::string standardOutputName_;
  std::string standardInputName_;
  ConsoleRoute route_ = ConsoleRoute::standardOutput;
};
