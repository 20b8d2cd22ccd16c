// The README's assembler tutorial: its source is examples/tutorial.s, its commands run as written,
// and every line it shows of the listing, the symbol file and the disassembly is in what they
// write, so the text cannot drift from the tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "platform/memory_platform.h"

namespace {

std::string projectFile(const std::string &relative) {
  std::ifstream in(std::filesystem::path(SC_SOURCE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The fenced blocks of a Markdown text, without their fences.
std::vector<std::string> fencedBlocks(const std::string &text) {
  std::vector<std::string> blocks;
  std::size_t at = 0;
  while ((at = text.find("\n```", at)) != std::string::npos) {
    const std::size_t start = text.find('\n', at + 1);
    const std::size_t end = text.find("\n```", start);
    if (start == std::string::npos || end == std::string::npos) break;
    blocks.push_back(text.substr(start + 1, end - start));
    at = end + 4;
  }
  return blocks;
}

/// The block that starts with the text.
std::string blockStarting(const std::vector<std::string> &blocks, const std::string &start) {
  for (const std::string &block : blocks)
    if (block.starts_with(start)) return block;
  return {};
}

/// The lines of a text, CR and blanks at their ends dropped.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

/// The arguments of the command line the block shows for the tool, as a shell passes them: words
/// up to the comment, single quotes taken away.
std::vector<std::string> commandOf(const std::string &block, const std::string &tool) {
  const std::size_t at = block.find(tool + " ");
  if (at == std::string::npos) return {};
  std::string line = block.substr(at, block.find('\n', at) - at);
  line = line.substr(0, line.find('#'));
  std::vector<std::string> args;
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    std::erase(word, '\'');
    args.push_back(word);
  }
  return args;
}

void expectLinesIn(const std::string &shown, const std::string &written, const char *what) {
  const std::vector<std::string> lines = linesOf(written);
  for (const std::string &line : linesOf(shown)) {
    if (line.empty()) continue;
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << what << " has no line \"" << line << "\":\n"
        << written;
  }
}

TEST(AssemblerTutorial, ReadmeShowsWhatTheToolsWrite) {
  const std::string readme = projectFile("README.md");
  const std::string source = projectFile("examples/tutorial.s");
  ASSERT_FALSE(source.empty());
  const std::vector<std::string> blocks = fencedBlocks(readme);
  EXPECT_EQ(blockStarting(blocks, "; tutorial.s"), source);

  MemoryPlatform platform;
  platform.putFile("tutorial.s", source);
  const std::vector<std::string> assemble =
      commandOf(blockStarting(blocks, "sc61860as tutorial.s"), "sc61860as");
  ASSERT_FALSE(assemble.empty());
  ASSERT_EQ(runAssembler(assemble, platform), ExitStatus::success) << platform.err;
  const std::vector<std::string> disassemble =
      commandOf(blockStarting(blocks, "sc61860dis tutorial_as.bin"), "sc61860dis");
  ASSERT_FALSE(disassemble.empty());
  ASSERT_EQ(runTool(disassemble, platform), ExitStatus::success) << platform.out;

  expectLinesIn(blockStarting(blocks, "4000: 107000    MAIN:"),
                platform.fileText("tutorial_as.prn"), "listing");
  const std::string symbols = platform.fileText("tutorial_as.sym");
  expectLinesIn(blockStarting(blocks, "MAIN EQU $4000"), symbols, "symbol file");
  const std::string disassembly = platform.fileText("tutorial_as.s");
  expectLinesIn(blockStarting(blocks, "\tLIDP\tSCREEN"), disassembly, "disassembly");
  // Every global label of the source is a label of the disassembly.
  for (const std::string &line : linesOf(symbols)) {
    const std::size_t equ = line.find(" EQU $4");
    if (equ == std::string::npos) continue;
    EXPECT_NE(disassembly.find("\n" + line.substr(0, equ) + ":"), std::string::npos) << line;
  }
}

} // namespace
