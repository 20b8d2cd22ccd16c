// Whole runs through the library entry: a script must be able to tell a finished disassembly
// (0) from a rejected command line or a reported error (1) and from lost output (2).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "disasm/disassembler.h"
#include "platform/memory_platform.h"

namespace {

struct StatusCase {
  const char *what;
  std::vector<std::string> args; ///< after the tool name
  std::function<void(MemoryPlatform &)> prepare;
  int status;
  std::string consoleEnd; ///< what standard output ends with
  std::string output;     ///< a file that must exist afterwards, or ""
  std::string absent;     ///< a file that must not exist afterwards, or ""
};

TEST(ExitStatus, DisassemblyRunsTellSuccessErrorsAndLostOutputApart) {
  const auto none = [](MemoryPlatform &) {};
  const std::vector<StatusCase> cases = {
      {"listing",
       {"prog.dat", "/adr", "0x4000"},
       none,
       0,
       "DISASSEMBLY COMPLETE\n",
       "prog.lst",
       ""},
      {"source",
       {"prog.dat", "/adr", "0x4000", "/nc"},
       none,
       0,
       "DISASSEMBLY COMPLETE\n",
       "prog.s",
       ""},
      {"conversion",
       {"prog.dat", "/adr", "0x4000", "/p"},
       none,
       0,
       "PBF format File Created.\n",
       "prog.pbf",
       ""},
      {"help", {"-h"}, none, 0, "Example: sc61860dis prog.bin /adr 0x4000 0x4000 /nc\n", "", ""},
      {"rejected option", {"prog.dat", "/Adr"}, none, 1, "Invalid Parameters.\n", "", "prog.lst"},
      {"missing input", {"gone.dat"}, none, 1, "Invalid File Name.\n", "", "gone.lst"},
      // The listing is written, but without what the symbol file failed to define.
      {"symbol file error",
       {"prog.dat", "/adr", "0x4000"},
       [](MemoryPlatform &p) { p.putFile("symbol.h", "A EQU 1\nB EQU NOWHERE\n"); },
       1,
       "DISASSEMBLY COMPLETE\n",
       "prog.lst",
       ""},
      {"symbol file warning",
       {"prog.dat", "/adr", "0x4000"},
       [](MemoryPlatform &p) { p.putFile("symbol.h", "A EQU 1\nA EQU 2\n"); },
       0,
       "DISASSEMBLY COMPLETE\n",
       "prog.lst",
       ""},
      {"listing not created",
       {"prog.dat", "/adr", "0x4000"},
       [](MemoryPlatform &p) { p.refuseOpen.insert("prog.lst"); },
       2,
       "File Create Error.\n",
       "",
       "prog.lst"},
      {"listing lost",
       {"prog.dat", "/adr", "0x4000"},
       [](MemoryPlatform &p) { p.writeLimit["prog.lst"] = 10; },
       2,
       "\nFile Write Error.\n",
       "",
       "prog.lst"},
      // Copying the body into the ".s" file, or closing it, loses data: the source-output message.
      {"source lost while copied",
       {"prog.dat", "/adr", "0x4000", "/ac"},
       [](MemoryPlatform &p) { p.writeLimit["prog.s"] = 10; },
       2,
       "DISASSEMBLY COMPLETE\nList File Write Error.\n",
       "",
       "prog.s"},
  };
  for (const StatusCase &c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.putFile("prog.dat", std::string("\x12\x10\x02\x41\x78\x40\x00\x37", 8));
    c.prepare(platform);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "sc61860dis");
    EXPECT_EQ(exitCode(runTool(args, platform)), c.status) << platform.out;
    EXPECT_TRUE(platform.out.ends_with(c.consoleEnd)) << platform.out;
    if (!c.output.empty()) {
      EXPECT_TRUE(platform.hasFile(c.output)) << c.output;
    }
    if (!c.absent.empty()) {
      EXPECT_FALSE(platform.hasFile(c.absent)) << c.absent;
    }
    for (const auto &file : platform.files)
      EXPECT_FALSE(file.first.starts_with(temporarySourcePrefix)) << file.first;
    // One loss, one message: the ".s" file is not also reported as "File Write Error.".
    if (c.consoleEnd.ends_with("List File Write Error.\n")) {
      EXPECT_EQ(platform.out.find("\nFile Write Error."), std::string::npos) << platform.out;
    }
  }
}

} // namespace
