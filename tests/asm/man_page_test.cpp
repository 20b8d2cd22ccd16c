// The assembler's manual page against the assembler: every listing it shows is the one the
// assembler writes for the source in it, and every directive has its entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/assembler_run.h"
#include "asm/directives.h"
#include "platform/memory_platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string readPage() {
  std::ifstream in(fs::path(SC_SOURCE_DIR) / "man" / "sc61860as.1", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A line of roff text as it prints; an escape the examples have no business using is left in,
/// so that the comparison shows it.
std::string unescaped(std::string_view line) {
  struct Escape {
    std::string_view roff;
    std::string_view text;
  };
  constexpr Escape escapes[] = {{"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""},  {"\\(dq", "\""},
                                {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""}, {"\\fP", ""}};
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    bool replaced = false;
    for (const Escape &escape : escapes) {
      if (line.substr(i).starts_with(escape.roff)) {
        out += escape.text;
        i += escape.roff.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line[i++];
  }
  return out;
}

/// The example blocks (.EX to .EE), as they print.
std::vector<std::vector<std::string>> examples(const std::vector<std::string> &page) {
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (const std::string &line : page) {
    if (line == ".EX") {
      inside = true;
      blocks.emplace_back();
    } else if (line == ".EE") {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(unescaped(line));
    }
  }
  return blocks;
}

/// Whether a line is a row of a listing: 16 columns of blanks or of an address and bytes
/// ("4000: 0205      "), then the source line.
bool isListingRow(std::string_view line) {
  if (line.size() < 16) return false;
  const std::string_view field = line.substr(0, 16);
  if (field.find_first_not_of(' ') == std::string_view::npos) return true;
  return field.find(": ") == 4 &&
         field.substr(0, 4).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The examples are sources and listings. A listing shows what the assembler writes with /l for
// the source before it, or, without one, for the source in its own rows; a source alone must
// assemble. None may give a message.
TEST(ManPage, EveryListingIsWhatTheAssemblerWrites) {
  const std::vector<std::vector<std::string>> blocks = examples(splitLines(readPage()));
  ASSERT_GE(blocks.size(), 5u);
  std::string source;
  for (const std::vector<std::string> &block : blocks) {
    const bool listing = std::all_of(block.begin(), block.end(), isListingRow);
    std::string shown;
    if (listing) {
      const bool ownSource = source.empty();
      for (const std::string &line : block) {
        if (ownSource) source += line.substr(16) + "\n";
        shown += line + "\n";
      }
    } else {
      ASSERT_TRUE(source.empty()) << "two sources in a row:\n" << source;
      for (const std::string &line : block)
        source += line + "\n";
      continue;
    }
    MemoryPlatform platform;
    platform.putFile("prog.s", source);
    EXPECT_EQ(runAssembler({"sc61860as", "prog.s", "/l", "-q"}, platform), ExitStatus::success)
        << source;
    EXPECT_EQ(platform.err, "") << source;
    std::string written;
    for (const std::string &line : splitLines(platform.fileText("prog_as.prn")))
      written += line + "\n";
    EXPECT_EQ(written, shown);
    source.clear();
  }
  EXPECT_EQ(source, "") << "a source without its listing";
}

struct ReferenceRow {
  std::string mnemonic;
  std::vector<std::string> operands; ///< "n", "r", "addr", "target"
  std::vector<std::string> code;     ///< "7A", "n", "hi", "lo", "d", "80+r", "E0+hi"
  std::size_t length = 0;
};

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

/// The rows of the instruction table: between its header's rule and .TE, without the
/// further rows of a long effect.
std::vector<ReferenceRow> referenceRows(const std::vector<std::string> &page) {
  std::vector<ReferenceRow> rows;
  bool inTable = false;
  for (const std::string &line : page) {
    if (line == "_") inTable = true;
    if (line == ".TE") inTable = false;
    if (!inTable || line == "_" || line.starts_with("@")) continue;
    const std::vector<std::string> cells = split(unescaped(line), '@');
    if (cells.size() != 6) {
      ADD_FAILURE() << "not a row of six cells: " << line;
      continue;
    }
    ReferenceRow row;
    row.mnemonic = cells[0];
    if (!cells[1].empty()) row.operands = split(cells[1], ',');
    row.code = split(cells[2], ' ');
    row.length = std::stoul(cells[3]);
    rows.push_back(row);
  }
  return rows;
}

// The table says what each mnemonic assembles to; the assembler agrees for operands drawn at
// random from each field: the opcode, the operand bytes by name, and the length.
TEST(ManPage, InstructionTableGivesTheBytesTheAssemblerWrites) {
  const std::vector<ReferenceRow> rows = referenceRows(splitLines(readPage()));
  ASSERT_EQ(rows.size(), 137u);
  std::mt19937 random(61860);
  const auto draw = [&](std::uint32_t count) {
    return static_cast<std::uint32_t>(random() % count);
  };
  constexpr std::uint32_t base = 0x4000;
  for (int round = 0; round < 20; ++round) {
    std::string source = "\tORG " + std::to_string(base) + "\n";
    std::vector<std::uint8_t> expected;
    for (const ReferenceRow &row : rows) {
      const std::uint32_t here = base + static_cast<std::uint32_t>(expected.size());
      const bool wideOpcode = row.code[0].find('+') != std::string::npos;
      const std::uint32_t n = draw(0x100);
      const std::uint32_t r = draw(row.code[0] == "80+r" ? 0x40 : 0x100);
      const std::uint32_t addr = draw(row.code[0] == "E0+hi" ? 0x2000 : 0x10000);
      const std::uint32_t d = draw(0x100);
      // JR...M and LOOP jump back, as the legend above the table says; the others forward.
      const bool back = row.mnemonic.ends_with("M") || row.mnemonic == "LOOP";
      const std::uint32_t target = back ? here + 1 - d : here + 1 + d;
      std::string operands;
      for (const std::string &name : row.operands) {
        const std::uint32_t value = name == "n"      ? n
                                    : name == "r"    ? r
                                    : name == "addr" ? addr
                                                     : target;
        operands += (operands.empty() ? " " : ",") + std::to_string(value);
      }
      source += "\t" + row.mnemonic + operands + "\n";
      const std::size_t before = expected.size();
      for (const std::string &token : row.code) {
        const std::uint32_t value = token == "n"    ? n
                                    : token == "r"  ? r
                                    : token == "hi" ? addr >> 8
                                    : token == "lo" ? addr & 0xFF
                                    : token == "d"  ? d
                                                    : 0;
        if (token == "n" || token == "r" || token == "hi" || token == "lo" || token == "d") {
          expected.push_back(static_cast<std::uint8_t>(value));
          continue;
        }
        std::uint32_t opcode =
            static_cast<std::uint32_t>(std::stoul(token.substr(0, 2), nullptr, 16));
        if (wideOpcode && token.ends_with("+r")) opcode += r;
        if (wideOpcode && token.ends_with("+hi")) opcode += addr >> 8;
        expected.push_back(static_cast<std::uint8_t>(opcode));
      }
      EXPECT_EQ(expected.size() - before, row.length) << row.mnemonic;
    }
    MemoryPlatform platform;
    platform.putFile("prog.s", source);
    ASSERT_EQ(runAssembler({"sc61860as", "prog.s", "-q"}, platform), ExitStatus::success)
        << platform.err;
    const std::string written = platform.fileText("prog_as.bin");
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected) << source;
  }
}

// A directive added to the table has its entry: its word is a tag of the DIRECTIVES section.
TEST(ManPage, EveryDirectiveHasAnEntry) {
  const std::vector<std::string> page = splitLines(readPage());
  std::string tags;
  bool inSection = false;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i].starts_with(".SH ")) inSection = page[i] == ".SH DIRECTIVES";
    if (inSection && (page[i] == ".TP" || page[i] == ".TQ") && i + 1 < page.size())
      tags += unescaped(page[i + 1]) + "\n";
  }
  ASSERT_FALSE(tags.empty());
  for (const asmcore::DirectiveRow &row : asmcore::directiveRows().subspan(1)) {
    const std::string_view word = row.word;
    bool found = false;
    for (std::size_t at = tags.find(word); at != std::string::npos && !found;
         at = tags.find(word, at + 1)) {
      const auto wordCharacter = [&](std::size_t k) {
        return k < tags.size() && std::isalnum(static_cast<unsigned char>(tags[k]));
      };
      found = (at == 0 || !wordCharacter(at - 1)) && !wordCharacter(at + word.size());
    }
    EXPECT_TRUE(found) << word << " has no entry under DIRECTIVES";
  }
}

} // namespace
