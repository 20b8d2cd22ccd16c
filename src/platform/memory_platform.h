#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

/// Files in a map and the console in strings: many independent runs in one process.
class MemoryPlatform final : public Platform {
public:
  void beginRun() override { runFiles_.clear(); }
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override;
  std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                           std::string &createdName) override;
  bool remove(const std::string &name) override;
  void removeTemporaries() override {
    for (const std::string &name : temporaries_)
      files.erase(name);
    temporaries_.clear();
  }
  bool sameFile(const std::string &a, const std::string &b) override {
    return resolve(a) == resolve(b);
  }
  std::string failureReason() const override { return failureReason_; }
  bool failureWasMissing() const override { return failureWasMissing_; }

  /// The name a file is known by in files: "./" in front dropped, links followed.
  std::string resolve(const std::string &name) const;
  /// Puts a complete output in place (a stream's good close): refused when the file there is
  /// one the run read or wrote; other old content is kept as NAME~. False with the reason.
  bool commitOutput(const std::string &name, std::vector<std::uint8_t> bytes, std::string &failure);

  /// Contents of every file, by name. A written file lands here when its stream is closed with
  /// everything written; a file from createUnique also when its stream is destroyed.
  std::map<std::string, std::vector<std::uint8_t>> files;
  /// Symbolic links: a name that leads to another name. Reading and writing go to the file it
  /// leads to; the link stays.
  std::map<std::string, std::string> links;
  /// Names of devices: what is written to them is collected in deviceBytes, never renamed over.
  std::set<std::string> devices;
  std::map<std::string, std::string> deviceBytes;
  /// Names whose open is refused, whatever the mode ("Permission denied").
  std::set<std::string> refuseOpen;
  /// Names whose reads fail with an I/O error once this many bytes were read.
  std::map<std::string, std::size_t> readErrorAt;
  /// Names createUnique hands out: prefix, this counter, suffix.
  unsigned uniqueCount = 0;
  /// Names whose writes stop after this many bytes (a full device).
  std::map<std::string, std::size_t> writeLimit;
  std::string out;
  std::string err;
  /// What standard input holds.
  std::string standardInput;

  void putFile(const std::string &name, std::string_view bytes) {
    files[name] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::string fileText(const std::string &name) const {
    auto it = files.find(name);
    return it == files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
  }
  bool hasFile(const std::string &name) const { return files.count(name) != 0; }

protected:
  void standardOutput(std::string_view text) override { out += text; }
  void standardError(std::string_view text) override { err += text; }

private:
  FileIdentity identityOf(const std::string &resolved);

  RunFiles runFiles_;
  std::set<std::string> temporaries_; ///< from createUnique, not yet removed
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t lastInode_ = 0;
  std::string failureReason_;
  bool failureWasMissing_ = false;
};
