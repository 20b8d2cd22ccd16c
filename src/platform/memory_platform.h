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
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override;
  std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                           std::string &createdName) override;
  bool remove(const std::string &name) override;
  std::string failureReason() const override { return failureReason_; }
  bool failureWasMissing() const override { return failureWasMissing_; }
  void console(std::string_view text) override { out += text; }
  void errorConsole(std::string_view text) override { err += text; }

  /// Contents of every file, by name. A written file lands here when its stream is closed with
  /// everything written; a file from createUnique also when its stream is destroyed.
  std::map<std::string, std::vector<std::uint8_t>> files;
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

  void putFile(const std::string &name, std::string_view bytes) {
    files[name] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::string fileText(const std::string &name) const {
    auto it = files.find(name);
    return it == files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
  }
  bool hasFile(const std::string &name) const { return files.count(name) != 0; }

private:
  std::string failureReason_;
  bool failureWasMissing_ = false;
};
