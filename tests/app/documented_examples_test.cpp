// The command lines shown to users (README, examples/) must reach the tool as written when they
// are typed into a shell: an unquoted "$4000" arrives as "000", "$C000" vanishes, and "&"
// sends the command to the background.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot{SC_SOURCE_DIR};

std::string readText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The characters of an argument list that a shell would change or act on outside single
/// quotes; empty when it passes unchanged. The list ends at the line end or at a backtick,
/// which closes inline code in Markdown.
std::string unsafeCharacters(std::string_view arguments) {
  std::string found;
  bool quoted = false;
  for (char c : arguments) {
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '`') break;
    if (c == '$' || c == '&' || c == '"' || c == ';' || c == '|' || c == '<' || c == '>')
      found += c;
  }
  return found;
}

/// Every place a document shows the tool being run: the rest of a line after "sc61860dis ",
/// and in shell scripts the arguments of the demo's "run" helper.
std::vector<std::string> commandLines(const fs::path &path) {
  std::vector<std::string> lines;
  std::istringstream in(readText(path));
  const bool script = path.extension() == ".sh";
  for (std::string line; std::getline(in, line);) {
    if (script) {
      if (line.starts_with("run ")) lines.push_back(line.substr(4));
      continue;
    }
    for (std::size_t at = line.find("sc61860dis "); at != std::string::npos;
         at = line.find("sc61860dis ", at + 1))
      lines.push_back(line.substr(at + 11));
  }
  return lines;
}

TEST(DocumentedExamples, EveryCommandLinePassesThroughAShellUnchanged) {
  std::vector<fs::path> documents = {sourceRoot / "README.md"};
  for (const auto &entry : fs::directory_iterator(sourceRoot / "examples")) {
    const fs::path &path = entry.path();
    if (path.extension() == ".md" || path.extension() == ".sh") documents.push_back(path);
  }
  // The scan finds the examples it is meant to check.
  EXPECT_FALSE(commandLines(sourceRoot / "README.md").empty());
  EXPECT_FALSE(commandLines(sourceRoot / "examples" / "demo.sh").empty());
  for (const fs::path &document : documents) {
    for (const std::string &arguments : commandLines(document)) {
      EXPECT_EQ(unsafeCharacters(arguments), "")
          << document.filename().string() << ": sc61860dis " << arguments;
    }
  }
}

TEST(DocumentedExamples, ReadmeTellsToQuoteShellCharacters) {
  const std::string readme = readText(sourceRoot / "README.md");
  EXPECT_NE(readme.find("quote every value that contains `$`, `&` or `\"`"), std::string::npos);
}

TEST(DocumentedExamples, ScanCatchesWhatAShellWouldChange) {
  EXPECT_EQ(unsafeCharacters("prog.bin /adr $4000"), "$");
  EXPECT_EQ(unsafeCharacters("prog.bin /adr &4000 /b"), "&");
  EXPECT_EQ(unsafeCharacters("prog.bin /adr \"A\""), "\"\"");
  EXPECT_EQ(unsafeCharacters("prog.bin /adr '$4000' '&4000' '\"A\"' 0x4000"), "");
  EXPECT_EQ(unsafeCharacters("prog.bin /adr 0x4000` and then $4000"), "");
}

} // namespace
