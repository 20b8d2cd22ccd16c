// Outputs that cannot be written completely: the real binary runs under a file size limit of
// zero, so that every byte it writes to a file is refused, and must report the loss, exit with
// 2, leave the previous file of that name as it was and no temporary file behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "disasm/disassembler.h"
#include "platform/output_file.h"
#include "scratch_directory.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;

/// The loss is reported on a line of its own (not only as part of "List File Write Error.").
constexpr std::string_view writeError = "\nFile Write Error.\n";
/// A disassembly's ".s" file, which is assembled from the temporary body, says so instead.
constexpr std::string_view sourceWriteError = "\nList File Write Error.\n";

struct OutputCase {
  std::vector<std::string> options;
  std::string outputName;
  std::string_view message = writeError;
};

TEST(FullDevice, EveryOutputReportsTheLossExitsWithTwoAndKeepsThePreviousFile) {
  const OutputCase cases[] = {
      {{"/b"}, "prog.bin"},
      {{"/bmp"}, "prog.bmp"},
      {{"/mono"}, "prog.bmp"},
      {{"/db"}, "prog.lst"},
      {{"/db", "/nc"}, "prog.s"},
      {{"/p"}, "prog.pbf"},
      {{"/bas"}, "prog.bas"},
      {{"/pj"}, "prog.hex"},
      {{"/hex"}, "prog.ihx"},
      {{}, "prog.lst"},
      // The body is lost first, before the ".s" file is begun (the ".s" file's own message is
      // checked in memory, where only it can fail).
      {{"/nc"}, "prog.s"},
      {{"/ac", "/c"}, "prog.s"},
  };
  // A small image is lost when the file is closed, a large one already while it is written.
  for (const std::size_t size : {std::size_t{29}, std::size_t{20000}}) {
    for (const OutputCase &c : cases) {
      ScratchDirectory dir;
      dir.write("prog.dat", program(size));
      dir.write(c.outputName, "the previous good file\r\n");
      std::vector<std::string> args{"prog.dat", "/adr", "$4000", "$4000"};
      args.insert(args.end(), c.options.begin(), c.options.end());

      // The limit holds inside the subshell only; the console goes through a pipe.
      const ToolResult r = runShell(dir, "(ulimit -f 0; exec " + toolCommand(args) + ")");
      const std::string trace = c.outputName + " " + std::to_string(size) + " bytes";
      EXPECT_EQ(r.exitStatus, exitCode(ExitStatus::notWritten)) << trace << "\n" << r.console;
      EXPECT_NE(r.console.find(c.message), std::string::npos) << trace << "\n" << r.console;
      // One loss, one message.
      const std::string_view other = c.message == writeError ? sourceWriteError : writeError;
      EXPECT_EQ(r.console.find(other), std::string::npos) << trace << "\n" << r.console;
      EXPECT_EQ(r.console.find("Created."), std::string::npos) << trace << "\n" << r.console;
      EXPECT_NE(r.errors.find("File too large"), std::string::npos) << trace << "\n" << r.errors;
      EXPECT_EQ(dir.read(c.outputName), "the previous good file\r\n") << trace;
      std::vector<std::string> names{c.outputName, "prog.dat"};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(directoryNames(dir), names) << trace;
      if (c.options.empty() || c.options == std::vector<std::string>{"/nc"}) {
        // The listing, or the source body, is lost before the passes end.
        EXPECT_EQ(r.console.find("DISASSEMBLY COMPLETE"), std::string::npos) << trace;
      }
    }
  }
}

TEST(FullDevice, SourceFileThatCannotBeCreatedKeepsTheBodyAndNamesIt) {
  ScratchDirectory dir;
  dir.write("prog.dat", program(29));
  fs::create_directory(dir / "prog.s");

  const ToolResult r = runBinary(dir, {"prog.dat", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, exitCode(ExitStatus::notWritten));
  const std::string created = "DISASSEMBLY COMPLETE\nFile Create Error.\nDisassembly kept in [";
  const std::size_t at = r.console.find(created);
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_NE(r.errors.find("prog.s: is a directory"), std::string::npos) << r.errors;
  // The body is all that is left of the run; it stays for the user under the name given.
  const std::size_t nameStart = at + created.size();
  const std::string bodyName =
      r.console.substr(nameStart, r.console.find(']', nameStart) - nameStart);
  EXPECT_TRUE(bodyName.starts_with(temporarySourcePrefix)) << r.console;
  EXPECT_NE(dir.read(bodyName).find("\r\n"), std::string::npos) << r.console;
  EXPECT_TRUE(r.console.ends_with("].\n")) << r.console;
}

} // namespace
