#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

/// Puts text into the file "input" and makes it the run's open input, with the "/adr" values.
inline void openInput(TestRun &t, std::string_view text,
                      const std::vector<std::uint32_t> &addresses = {}) {
  t.platform.putFile("input", text);
  t.run.input = t.platform.open("input", OpenMode::readBinary);
  t.run.settings.addressCount = 0;
  for (std::uint32_t a : addresses)
    t.run.settings.addresses.at(t.run.settings.addressCount++) = a;
}

/// Opens outputName as the run's text output, as input dispatch does before a conversion.
inline void openOutput(TestRun &t, const std::string &outputName) {
  t.run.outputName = outputName;
  t.run.output = t.platform.open(outputName, OpenMode::writeText);
}

/// The image bytes a reader loaded, length bytes from data[0].
inline std::vector<std::uint8_t> loadedBytes(const RunParts &run) {
  return {run.image.data.begin(), run.image.data.begin() + run.image.length};
}

/// Lines joined with CR LF after each, as every text output of the tool ends its lines.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

/// n bytes of a pattern that reaches every byte value and no obvious period of 8, 16 or 120.
inline std::vector<std::uint8_t> patternBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t x = 0x12345678;
  for (auto &b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

/// A reader's rejection of one input: what it prints on the console.
struct BadInput {
  const char *what;
  std::string_view text;
  std::string_view console;
};
