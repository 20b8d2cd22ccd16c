#pragma once

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_dispatch.h"
#include "image/format_table.h"
#include "message_support.h"
#include "platform/memory_platform.h"
#include "run_parts.h"

/// A run over an in-memory platform, for tests that call the library's operations directly.
struct TestRun {
  MemoryPlatform platform;
  RunParts run{platform};
};

/// Value of the first label with this name in the run's (or rig's) label table.
template <typename Run>
std::optional<std::uint32_t> addressOf(const Run &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return std::nullopt;
  return run.labels.entries()[index].value;
}

/// Comment of the first label with this name; nullptr when there is no such label.
template <typename Run> const std::string_view *commentOf(const Run &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  if (index == LabelTable::npos) return nullptr;
  return &run.labels.entries()[index].comment;
}

/// Bytes from a string of hex pairs with optional blanks: "10 12 34".
inline std::vector<std::uint8_t> hexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return bytes;
}

/// Loads bytes into an image at start, as a reader would.
inline void loadImage(MemoryImage &image, std::uint32_t start,
                      const std::vector<std::uint8_t> &bytes) {
  image.reset();
  image.allocate(static_cast<std::uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), image.data.begin());
  image.length = static_cast<std::uint32_t>(bytes.size());
  image.start = start;
  image.end = start + image.length - 1;
}

inline void loadImage(RunParts &run, std::uint32_t start, const std::vector<std::uint8_t> &bytes) {
  loadImage(run.image, start, bytes);
}

/// The lines of a text, without their CR LF or LF ends.
inline std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

/// The format of this name from the format table; fails the test when there is none.
inline const ImageFormat &imageFormat(std::string_view name) {
  const ImageFormat *format = formatNamed(name);
  if (format == nullptr) throw std::invalid_argument("no image format " + std::string(name));
  return *format;
}

/// Loads run.input into run.image with the reader of the named format: 0 when loaded, 1 after
/// the reader's message (the numbers keep the tables of cases short).
inline int readImage(RunParts &run, std::string_view formatName) {
  if (!run.input) return 1;
  return readImageStream(imageFormat(formatName), *run.input, run.platform.messages(),
                         readOptions(run.settings), run.image) == LoadResult::loaded
             ? 0
             : 1;
}

/// Writes run.image onto the open run.output in the named format, closes it and prints the
/// format's message, as a conversion does. notWritten when the output was lost.
inline OutputResult writeConversion(RunParts &run, std::string_view formatName) {
  return writeImageFile(run.platform, imageFormat(formatName), run.image,
                        writeOptions(run.settings, run.outputName), run.output, run.outputName);
}
