#include <gtest/gtest.h>

#include <cstddef>
#include <memory_resource>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "app/disassembly_run.h"
#include "platform/memory_platform.h"

namespace {

/// Counts the blocks it hands out, from the ordinary heap, and those it handed out while it was
/// the process's default resource.
class CountingResource final : public std::pmr::memory_resource {
public:
  std::size_t blocks = 0;
  std::size_t blocksAsDefault = 0;

private:
  void *do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++blocks;
    if (std::pmr::get_default_resource() == this) ++blocksAsDefault;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
    return this == &other;
  }
};

/// Makes a resource the default while it lives.
struct DefaultResource {
  explicit DefaultResource(std::pmr::memory_resource &resource)
      : previous(std::pmr::set_default_resource(&resource)) {}
  ~DefaultResource() { std::pmr::set_default_resource(previous); }
  std::pmr::memory_resource *previous;
};

} // namespace

TEST(RunMemory, TheRunsTablesTakeTheirMemoryFromTheResourceGivenNotFromTheDefault) {
  const std::vector<std::vector<std::string>> optionSets = {{}, {"/f", "/xref"}, {"/html"}};
  for (const auto &options : optionSets) {
    MemoryPlatform platform;
    // Labels in and outside the image, one with a comment, and a data area.
    platform.putFile("p.bin", std::string("\x10\x40\x05\x78\x40\x00\x37\x37", 8));
    platform.putFile("symbol.h", "L1 EQU $4006 ; a note\nFAR EQU $1234\nT: SAB $4006,$4007\n");
    std::vector<std::string> args = {"sc61860dis", "p.bin", "/adr", "$4000"};
    args.insert(args.end(), options.begin(), options.end());
    CountingResource given;
    CountingResource fallback;
    {
      const DefaultResource scope(fallback);
      const DisassemblyResult run =
          runDisassembly(platform, parseCommandLine(args).settings, given);
      EXPECT_EQ(run.status, ExitStatus::success) << platform.out;
    }
    EXPECT_GT(given.blocks, 0u) << ::testing::PrintToString(options);
    // Not even for a while made the default: the run hands its resource to its tables.
    EXPECT_EQ(given.blocksAsDefault, 0u) << ::testing::PrintToString(options);
    EXPECT_EQ(fallback.blocks, 0u) << ::testing::PrintToString(options);
  }
}

TEST(RunMemory, AssemblerRunsTakeTheirMemoryFromTheResourceGivenNotFromTheDefault) {
  // An INCLUDE file, a macro (its lines are a text of their own), a repeat block, a -D name and
  // an IF that names a later name (the first pass runs again over the texts it kept).
  const std::string source = "\tORG\t$4000\n"
                             "\tINCLUDE\t(sub.s)\n"
                             "\tMACRO\tTWICE\ta\n\tLIA\ta\n\tLIA\ta\n\tENDM\n"
                             "MAIN:\tTWICE\t3\n"
                             "\tIF\tLATER\n\tLIB\tWIDTH\n\tENDIF\n"
                             "\tREPT\t2\n\tDB\t1,\"AB\"\n\tENDR\n"
                             "DATA:\tDW\tMAIN\n\tDS\t3\n"
                             "\tRTN\n"
                             "LATER\tEQU\t1\n";
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"/l"}, {"--map", "--line-numbers"}, {"/db"}, {"--sym"}, {"-M", "p.d"}, {"/hex", "/l"}};
  for (const auto &options : optionSets) {
    MemoryPlatform platform;
    platform.putFile("p.s", source);
    platform.putFile("sub.s", "SUB:\tLIDP\t$1234\n");
    std::vector<std::string> args = {"sc61860as", "p.s", "-D", "WIDTH=4"};
    args.insert(args.end(), options.begin(), options.end());
    CountingResource given;
    CountingResource fallback;
    {
      const DefaultResource scope(fallback);
      EXPECT_EQ(runAssembler(args, platform, given), ExitStatus::success) << platform.err;
    }
    EXPECT_GT(given.blocks, 0u) << ::testing::PrintToString(options);
    // Not even for a while made the default: the run hands its resource to its tables.
    EXPECT_EQ(given.blocksAsDefault, 0u) << ::testing::PrintToString(options);
    EXPECT_EQ(fallback.blocks, 0u) << ::testing::PrintToString(options);
  }
}
