#pragma once

#include <string>
#include <string_view>

#include "disasm_rig.h"
#include "test_support.h"

/// A disassembly rig whose output is an in-memory text file, as the Disassembler opens it.
struct OutputRun : DisasmTest {
  OutputRun() { run.output = platform.open("out.lst", OpenMode::writeText); }

  /// Closes the output and returns the file with CR LF line ends.
  std::string text() {
    if (run.output) run.output->close();
    return platform.fileText("out.lst");
  }
};

/// Expected text written with "\n"; the file holds CR LF.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}
