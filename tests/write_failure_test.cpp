// Outputs that cannot be written completely: the real binary writes to a full device (the
// output name is a symbolic link to /dev/full) and must report the loss, exit with 2 and
// leave no incomplete file behind.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "disasm/pass_driver.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

/// The loss is reported on a line of its own (not only as part of "List File Write Error.").
constexpr std::string_view writeError = "\nFile Write Error.\n";
/// A disassembly's ".s" file, which is assembled from the temporary body, says so instead.
constexpr std::string_view sourceWriteError = "\nList File Write Error.\n";

std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

struct ToolResult {
  int exitStatus = -1;
  std::string console;
};

/// Runs build/sc61860dis in the directory with the given arguments.
ToolResult runTool(const ScratchDirectory &dir, const std::vector<std::string> &args) {
  std::string command =
      "cd " + shellQuoted(dir.path().string()) + " && " + shellQuoted(SC_TOOL_PATH);
  for (const std::string &arg : args)
    command += " " + shellQuoted(arg);
  command += " >console.txt 2>&1 </dev/null";
  const int raw = std::system(command.c_str());
  ToolResult result;
  if (raw != -1 && WIFEXITED(raw)) result.exitStatus = WEXITSTATUS(raw);
  result.console = dir.read("console.txt");
  return result;
}

/// An SC61860 routine (LIP, LIA, LIB, LIDP, STD, CALL, INCA, CPIA, JRNZM, RTN, a subroutine
/// and "HELLO") repeated to the wanted size, so that outputs both fit a stdio buffer and not.
std::string program(std::size_t size) {
  static const unsigned char routine[] = {
      0x12, 0x10, 0x02, 0x41, 0x03, 0x00, 0x10, 0x40, 0x17, 0x52, 0x78, 0x40, 0x13, 0x42, 0x67,
      0x5B, 0x29, 0x08, 0x37, 0x2C, 0x02, 0x4D, 0x37, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x00};
  std::string bytes;
  while (bytes.size() < size)
    bytes.push_back(static_cast<char>(routine[bytes.size() % sizeof routine]));
  return bytes;
}

bool fullDeviceAvailable() {
  return fs::exists("/dev/full");
}

struct OutputCase {
  std::vector<std::string> options;
  std::string outputName;
  std::string_view message = writeError;
};

TEST(FullDevice, EveryOutputReportsTheLossExitsWithTwoAndLeavesNoFile) {
  if (!fullDeviceAvailable()) GTEST_SKIP() << "no /dev/full";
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
      {{"/nc"}, "prog.s", sourceWriteError},
      {{"/ac", "/c"}, "prog.s", sourceWriteError},
  };
  // A small image is lost when the file is closed, a large one already while it is written.
  for (const std::size_t size : {std::size_t{29}, std::size_t{20000}}) {
    for (const OutputCase &c : cases) {
      ScratchDirectory dir;
      dir.write("prog.dat", program(size));
      fs::create_symlink("/dev/full", dir / c.outputName);
      std::vector<std::string> args{"prog.dat", "/adr", "$4000", "$4000"};
      args.insert(args.end(), c.options.begin(), c.options.end());

      const ToolResult r = runTool(dir, args);
      const std::string trace = c.outputName + " " + std::to_string(size) + " bytes";
      EXPECT_EQ(r.exitStatus, exitWriteFailed) << trace << "\n" << r.console;
      EXPECT_NE(r.console.find(c.message), std::string::npos) << trace << "\n" << r.console;
      // One loss, one message.
      const std::string_view other = c.message == writeError ? sourceWriteError : writeError;
      EXPECT_EQ(r.console.find(other), std::string::npos) << trace << "\n" << r.console;
      EXPECT_EQ(r.console.find("Created."), std::string::npos) << trace << "\n" << r.console;
      EXPECT_FALSE(dir.has(c.outputName)) << trace;
      EXPECT_FALSE(dir.has(temporarySourceName)) << trace;
      if (c.outputName == "prog.lst" && c.options.empty()) {
        EXPECT_EQ(r.console.find("DISASSEMBLY COMPLETE"), std::string::npos) << trace;
      }
    }
  }
}

TEST(FullDevice, LostSourceBodyEndsBeforeTheSourceFile) {
  if (!fullDeviceAvailable()) GTEST_SKIP() << "no /dev/full";
  ScratchDirectory dir;
  dir.write("prog.dat", program(20000));
  fs::create_symlink("/dev/full", dir / temporarySourceName);

  const ToolResult r = runTool(dir, {"prog.dat", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, exitWriteFailed);
  EXPECT_NE(r.console.find(writeError), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("DISASSEMBLY COMPLETE"), std::string::npos) << r.console;
  EXPECT_FALSE(dir.has(temporarySourceName));
  EXPECT_FALSE(dir.has("prog.s"));
}

TEST(FullDevice, SourceFileThatCannotBeCreatedKeepsTheBody) {
  ScratchDirectory dir;
  dir.write("prog.dat", program(29));
  fs::create_directory(dir / "prog.s");

  const ToolResult r = runTool(dir, {"prog.dat", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, exitWriteFailed);
  EXPECT_TRUE(r.console.ends_with("DISASSEMBLY COMPLETE\nFile Create Error.\n")) << r.console;
  // The body is all that is left of the run; it stays for the user.
  EXPECT_TRUE(dir.has(temporarySourceName));
  EXPECT_FALSE(dir.read(temporarySourceName).empty());
}

} // namespace
