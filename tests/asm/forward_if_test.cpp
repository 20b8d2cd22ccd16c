// IF conditions that name names defined further down: generated sources give the same bytes as the
// same source with the names defined first, and conditions over labels that their own sections
// move settle where they can.

#include <gtest/gtest.h>

#include <map>
#include <memory_resource>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "asm/assembler.h"
#include "platform/memory_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  int status = -1;
  Bytes bytes;
  std::string err;
};

Outcome assembleSource(const std::string &source, bool onStandardInput = false) {
  MemoryPlatform platform;
  std::vector<std::string> args{"sc61860as", "prog.s"};
  if (onStandardInput) {
    platform.standardInput = source;
    args = {"sc61860as", "-", "-o", "prog_as.bin"};
  } else {
    platform.putFile("prog.s", source);
  }
  Outcome run;
  run.status = exitCode(runAssembler(args, platform));
  run.err = platform.err;
  if (platform.hasFile("prog_as.bin")) run.bytes = platform.files.at("prog_as.bin");
  return run;
}

/// Nested IF/ELSE sections over names C0..C3 with labels inside them and jumps to labels outside
/// them; the names' EQU lines are returned apart. (A condition over a label its own sections
/// move may hold either way; which one a run finds depends on what it assumed first.)
struct Generated {
  std::string body;
  std::string names;
};

Generated generate(std::mt19937 &random) {
  const auto pick = [&](std::uint32_t bound) {
    return static_cast<std::uint32_t>(random() % bound);
  };
  Generated out;
  for (int i = 0; i < 4; ++i)
    out.names += "C" + std::to_string(i) + "\tEQU\t" + std::to_string(pick(4)) + "\n";
  static const std::vector<std::string> conditions = {"C0",        "C1-2",   "C2=C3",  "C3>1",
                                                      "(C0+C1)&1", "C1<>C0", "C2*2>=3"};
  int labels = 0;
  int depth = 0;
  std::vector<int> outside; // labels defined outside every section
  out.body = "\tORG\t$4000\n";
  const int items = 10 + static_cast<int>(pick(30));
  for (int i = 0; i < items; ++i) {
    switch (pick(6)) {
    case 0:
      if (depth < 3) {
        out.body +=
            "\tIF\t" + conditions[pick(static_cast<std::uint32_t>(conditions.size()))] + "\n";
        ++depth;
      }
      break;
    case 1:
      if (depth > 0) {
        if (pick(2) == 0) out.body += "\tELSE\n";
        out.body += "\tENDIF\n";
        --depth;
      }
      break;
    case 2: {
      const int label = labels++;
      out.body += "L" + std::to_string(label) + ":\tLIA\t" + std::to_string(pick(256)) + "\n";
      if (depth == 0) outside.push_back(label);
      break;
    }
    case 3:
      if (!outside.empty())
        out.body += "\tJP\tL" +
                    std::to_string(outside[pick(static_cast<std::uint32_t>(outside.size()))]) +
                    "\n";
      break;
    case 4:
      out.body += "\tDB\t" + std::to_string(pick(256)) + ",C" + std::to_string(pick(4)) + "\n";
      break;
    default:
      out.body += "\tLIDP\tNEXT\n";
      break;
    }
  }
  for (; depth > 0; --depth)
    out.body += "\tENDIF\n";
  out.body += "NEXT:\tRTN\n";
  return out;
}

TEST(ForwardIf, NamesDefinedLaterGiveTheBytesOfNamesDefinedFirst) {
  std::mt19937 random(2025);
  for (int round = 0; round < 200; ++round) {
    const Generated source = generate(random);
    const Outcome first = assembleSource(source.names + source.body);
    const Outcome later = assembleSource(source.body + source.names);
    ASSERT_EQ(first.status, 0) << first.err << source.names << source.body;
    ASSERT_EQ(later.status, 0) << later.err << source.body << source.names;
    ASSERT_EQ(first.bytes, later.bytes) << source.body << source.names;
  }
}

// Each case: the source, and the bytes it gives.
TEST(ForwardIf, SectionsThatMoveTheNamesTheyDependOn) {
  struct Case {
    std::string source;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // The section defines a label and moves the one after it: the jump goes to where it ends up.
      {"\tORG\t0\n\tIF\tFAST\nQUICK:\tLII\t3\n\tENDIF\nAFTER:\tJP\tAFTER\nFAST\tEQU\t1\n",
       std::string("\x00\x03\x79\x00\x02", 5)},
      // END moves past 2 only when the section is read: it holds either way, so it is read.
      {"\tORG\t0\n\tIF\tEND>=0\n\tLIA\t1\n\tENDIF\nEND:\tRTN\n", std::string("\x02\x01\x37", 3)},
      // A local label further down in the same scope.
      {"\tORG\t$10\nTOP:\n\tIF\t.end\n\tLIA\t1\n\tENDIF\n.end:\tRTN\n",
       std::string("\x02\x01\x37", 3)},
      // An EQU defined through a later label.
      {"SIZE\tEQU\tEND-START\n\tORG\t0\nSTART:\n\tIF\tSIZE>1\n\tLIA\tSIZE\n\tENDIF\n\tLIB\t0\nEND:"
       "\n",
       std::string("\x02\x04\x03\x00", 4)},
  };
  for (const Case &c : cases) {
    const Outcome run = assembleSource(c.source);
    EXPECT_EQ(run.status, 0) << c.source << run.err;
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), c.bytes) << c.source;
  }
}

/// Files that can be read once only, as a pipe.
class OnceFiles final : public AssemblerFiles {
public:
  std::map<std::string, std::string> texts;
  std::optional<SourceText> readText(const std::string &name,
                                     std::pmr::memory_resource &memory) override {
    const auto found = texts.find(name);
    if (found == texts.end()) return std::nullopt;
    SourceText text(found->second.begin(), found->second.end(), &memory);
    texts.erase(found);
    return text;
  }
  std::optional<std::vector<std::uint8_t>> readPicture(const std::string &,
                                                       std::string &problem) override {
    problem = "no pictures";
    return std::nullopt;
  }
};

// The pass runs again over the texts of the round before: a source or INCLUDE file on a pipe is
// read once. The files read are listed once, in their order.
TEST(ForwardIf, FilesAreReadOnceThoughThePassRunsAgain) {
  OnceFiles files;
  files.texts["-"] = "\tORG\t0\n\tINCLUDE\t(sub.s)\n\tIF\tLATER\n\tLIA\t1\n\tENDIF\n"
                     "\tRTN\nLATER\tEQU\t1\n";
  files.texts["sub.s"] = "\tLIB\t2\n";
  const Assembly assembly = assemble("-", files, *std::pmr::new_delete_resource(), false);
  ASSERT_TRUE(assembly.ok()) << (assembly.messages.empty() ? "" : assembly.messages[0]);
  EXPECT_EQ(Bytes(assembly.image.data.begin(), assembly.image.data.begin() + assembly.image.length),
            (Bytes{0x03, 0x02, 0x02, 0x01, 0x37}));
  ASSERT_EQ(assembly.filesRead.size(), 2u);
  EXPECT_EQ(assembly.filesRead[0].name, "-");
  EXPECT_EQ(assembly.filesRead[1].name, "sub.s");
}

} // namespace
