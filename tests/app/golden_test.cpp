// Runs every folder tests/golden/<area>/<case>/ through the tool in-process.
//
//   args                  one argument a line (the tool name is supplied by the runner); the
//                         folders of areas named as_* run the assembler, the others the
//                         disassembler
//   in/                   input files; NAME.bytes holds hex pairs (# comments) for binary NAME
//   expected/stdout       the exact console text
//   expected/stderr       optional: the exact text on standard error
//   expected/files/NAME   exact bytes of every file the run creates or changes (or NAME.bytes)
//   expected/exit         optional exit status
//   expected/absent       optional names, one a line, that must not exist after the run

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "platform/memory_platform.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Root comes from the SC_GOLDEN_DIR build macro; when it is not a folder, discoverCases yields no
// cases and the suite is simply empty.
const fs::path goldenRoot{SC_GOLDEN_DIR};
// A fixture file ending in this suffix holds hex text, and loadFolder files it under the name
// without the suffix, so "prog.bin.bytes" stands for "prog.bin".
constexpr std::string_view bytesSuffix = ".bytes";

// Reads in binary mode so CR and zero bytes survive; a missing or unreadable file gives an empty
// vector, not an error.
Bytes readFileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const fs::path &path) {
  const Bytes bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// One trailing CR is dropped per line so CRLF fixtures give the same arguments; empty lines are
// kept, and a last line without LF still counts.
std::vector<std::string> readLines(const fs::path &path) {
  std::vector<std::string> lines;
  std::istringstream in(readFileText(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Yields 0 to 15 for a hex digit and -1 otherwise, which parseByteText reports as a broken
// fixture.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// Hex pairs with blanks and "#" comments to bytes; a stray character is a broken fixture.
Bytes parseByteText(const std::string &text, const fs::path &origin) {
  Bytes bytes;
  // High holds the first digit of a pair until the second arrives, -1 meaning none is pending;
  // "4A" gives 4 * 16 + 10 = 0x4A.
  int high = -1;
  bool inComment = false;
  for (char c : text) {
    // The LF that ends a comment is consumed here too, so it never reaches the blank check.
    if (inComment) {
      inComment = c != '\n';
      continue;
    }
    if (c == '#') {
      inComment = true;
      continue;
    }
    // Because high survives blanks, a pair may be split across them: "4 A" still gives 0x4A.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int v = hexValue(c);
    if (v < 0) {
      ADD_FAILURE() << origin << ": '" << c << "' is no hex digit";
      // Stops at the first bad character with the bytes decoded so far; the test is already marked
      // failed.
      return bytes;
    }
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A lone trailing digit is reported and dropped.
  if (high >= 0) ADD_FAILURE() << origin << ": odd number of hex digits";
  return bytes;
}

/// Every file below a folder, by its relative name with "/" separators; ".bytes" files decoded.
std::map<std::string, Bytes> loadFolder(const fs::path &folder) {
  std::map<std::string, Bytes> files;
  // A missing folder, such as an absent expected/files, gives an empty map, so the case expects no
  // output files.
  if (!fs::is_directory(folder)) return files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Relative names with "/" separators, so a nested input gets a key like "sub/x.bin".
    std::string name = entry.path().lexically_relative(folder).generic_string();
    // The size test keeps a file named just ".bytes" as raw data; if both "x" and "x.bytes" exist,
    // whichever the iterator visits last wins.
    if (name.size() > bytesSuffix.size() && name.ends_with(bytesSuffix)) {
      name.resize(name.size() - bytesSuffix.size());
      files[name] = parseByteText(readFileText(entry.path()), entry.path());
    } else {
      files[name] = readFileBytes(entry.path());
    }
  }
  return files;
}

// Any control byte other than LF, CR or tab marks the content binary; bytes 0x80 and up pass as
// text, and empty content is text.
bool looksLikeText(const Bytes &bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return b >= 0x20 || b == '\n' || b == '\r' || b == '\t';
  });
}

/// One line in quotes (so trailing blanks show) with CR, tab and other control bytes made
/// visible; its LF is implied.
std::string visible(std::string_view line) {
  std::string out = "\"";
  // The LF is stripped because each diff line is printed on its own line; a line without one, only
  // possible as a file's last, is flagged instead.
  const bool hasLineEnd = !line.empty() && line.back() == '\n';
  if (hasLineEnd) line.remove_suffix(1);
  for (char c : line) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (b < 0x20 || b == 0x7F) {
      static constexpr char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else
      out += c;
  }
  out += '"';
  if (!hasLineEnd) out += "   [no line end]";
  return out;
}

// Each line keeps its LF so visible can tell whether it ended; bytes after the last LF form a
// final unterminated line.
std::vector<std::string> splitLines(const Bytes &bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (std::uint8_t b : bytes) {
    current += static_cast<char>(b);
    if (b == '\n') {
      lines.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

/// Line by line for text ("  " equal, "- " expected, "+ " actual); a hex window for binary.
std::string describeDifference(const Bytes &expected, const Bytes &actual) {
  std::ostringstream out;
  if (looksLikeText(expected) && looksLikeText(actual)) {
    const std::vector<std::string> want = splitLines(expected);
    const std::vector<std::string> got = splitLines(actual);
    // Lines are paired by position, not aligned, so one inserted line shows every later line as
    // both "-" and "+".
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
      const bool haveWant = i < want.size();
      const bool haveGot = i < got.size();
      if (haveWant && haveGot && want[i] == got[i]) {
        out << "  " << visible(want[i]) << '\n';
        continue;
      }
      if (haveWant) out << "- " << visible(want[i]) << '\n';
      if (haveGot) out << "+ " << visible(got[i]) << '\n';
    }
    return out.str();
  }
  // First ends as the length of the common prefix, which is the shorter size when one buffer is a
  // prefix of the other.
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
    ++first;
  out << "sizes " << expected.size() << " (expected) and " << actual.size()
      << " (actual); first difference at offset " << first << '\n';
  const auto window = [&](const char *title, const Bytes &bytes) {
    out << title;
    // The window starts up to 8 bytes before the difference and stops 16 after it, clipped to each
    // buffer; first = 20 shows offsets 12 to 35 with "[" before offset 20.
    const std::size_t from = first > 8 ? first - 8 : 0;
    for (std::size_t i = from; i < std::min(bytes.size(), first + 16); ++i) {
      static constexpr char digits[] = "0123456789ABCDEF";
      out << (i == first ? '[' : ' ') << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    }
    out << '\n';
  };
  window("expected:", expected);
  window("actual:  ", actual);
  return out.str();
}

struct GoldenCase {
  std::string name; ///< area_case, the test's name
  fs::path folder;
};

// Characters other than ASCII letters and digits become "_", so areas "a-b" and "a.b" produce the
// same name.
std::string testNameFor(const fs::path &area, const fs::path &kase) {
  std::string name = area.filename().string() + "_" + kase.filename().string();
  for (char &c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) c = '_';
  }
  return name;
}

// Only two levels are scanned, areas below the root and cases below each area; plain files at
// either level are ignored, and sorting makes the order independent of the directory listing.
std::vector<GoldenCase> discoverCases() {
  std::vector<GoldenCase> cases;
  if (!fs::is_directory(goldenRoot)) return cases;
  for (const auto &area : fs::directory_iterator(goldenRoot)) {
    if (!area.is_directory()) continue;
    for (const auto &kase : fs::directory_iterator(area.path())) {
      if (kase.is_directory())
        cases.push_back({testNameFor(area.path(), kase.path()), kase.path()});
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const GoldenCase &a, const GoldenCase &b) { return a.name < b.name; });
  return cases;
}

// Gtest uses this overload to print a case as its folder relative to the root in failure messages.
void PrintTo(const GoldenCase &kase, std::ostream *out) {
  *out << kase.folder.lexically_relative(goldenRoot).generic_string();
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesExpectedOutput) {
  const fs::path &folder = GetParam().folder;
  ASSERT_TRUE(fs::exists(folder / "args")) << folder << " has no args file";
  ASSERT_TRUE(fs::exists(folder / "expected" / "stdout")) << folder << " has no expected/stdout";

  // The area folder's name, not any file in the case, chooses which tool runs.
  const bool assembler = folder.parent_path().filename().string().starts_with("as_");
  // The tool name becomes argv[0]; each line of args follows verbatim, blanks and empty lines
  // included.
  std::vector<std::string> args{assembler ? "sc61860as" : "sc61860dis"};
  for (const std::string &line : readLines(folder / "args"))
    args.push_back(line);

  MemoryPlatform platform;
  const std::map<std::string, Bytes> inputs = loadFolder(folder / "in");
  for (const auto &[name, bytes] : inputs)
    platform.files[name] = bytes;
  // An optional stdin file at the case's top level, beside args, becomes the tool's standard
  // input.
  if (fs::exists(folder / "stdin")) {
    const Bytes bytes = readFileBytes(folder / "stdin");
    platform.standardInput.assign(bytes.begin(), bytes.end());
  }

  const int status = exitCode(assembler ? runAssembler(args, platform) : runTool(args, platform));

  const Bytes expectedOut = readFileBytes(folder / "expected" / "stdout");
  const Bytes actualOut(platform.out.begin(), platform.out.end());
  EXPECT_TRUE(expectedOut == actualOut) << "console output differs:\n"
                                        << describeDifference(expectedOut, actualOut);

  if (fs::exists(folder / "expected" / "stderr")) {
    const Bytes expectedErr = readFileBytes(folder / "expected" / "stderr");
    const Bytes actualErr(platform.err.begin(), platform.err.end());
    EXPECT_TRUE(expectedErr == actualErr) << "standard error differs:\n"
                                          << describeDifference(expectedErr, actualErr);
  }

  if (fs::exists(folder / "expected" / "exit")) {
    // Stoi skips leading blanks and ignores the trailing newline; non-numeric content throws,
    // which gtest reports as a failure of this case.
    const int expectedStatus = std::stoi(readFileText(folder / "expected" / "exit"));
    EXPECT_EQ(status, expectedStatus) << "exit status";
  }

  const std::map<std::string, Bytes> expectedFiles = loadFolder(folder / "expected" / "files");
  // Compared against the files as they stand after the run, so an expected file equal to an
  // unchanged input also passes.
  for (const auto &[name, bytes] : expectedFiles) {
    const auto it = platform.files.find(name);
    if (it == platform.files.end()) {
      ADD_FAILURE() << "expected file " << name << " was not written";
      continue;
    }
    EXPECT_TRUE(it->second == bytes) << "file " << name << " differs:\n"
                                     << describeDifference(bytes, it->second);
  }

  // Every file the run created or changed must be expected, so stray outputs are caught.
  for (const auto &[name, bytes] : platform.files) {
    // Only names present after the run are checked; an input left byte for byte as it was is not
    // counted as written.
    if (expectedFiles.count(name) != 0) continue;
    const auto input = inputs.find(name);
    if (input != inputs.end() && input->second == bytes) continue;
    ADD_FAILURE() << "file " << name << " was " << (input == inputs.end() ? "created" : "changed")
                  << " but is not listed in expected/files";
  }

  if (fs::exists(folder / "expected" / "absent")) {
    for (const std::string &name : readLines(folder / "expected" / "absent")) {
      // Blank lines, such as a trailing empty one, name nothing and are skipped.
      if (name.empty()) continue;
      EXPECT_FALSE(platform.hasFile(name)) << name << " should not exist";
    }
  }
}

// Test names come from the sanitized area_case names rather than gtest's numeric indices.
INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(discoverCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &param) {
                           return param.param.name;
                         });
// An empty golden folder then leaves the suite uninstantiated without failing the build's test
// run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

} // namespace
