// What an output may replace and how: never a file the run reads or has written (by identity,
// whatever name leads to it), an old file of other content kept as NAME~, devices and links to
// them written straight, temporaries that fit any name and go away on a signal.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "platform/memory_platform.h"
#include "scratch_directory.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;

int disassemble(MemoryPlatform &platform, std::vector<std::string> args) {
  args.insert(args.begin(), "sc61860dis");
  return exitCode(runTool(args, platform));
}

int assemble(MemoryPlatform &platform, std::vector<std::string> args) {
  args.insert(args.begin(), "sc61860as");
  return exitCode(runAssembler(args, platform));
}

std::string assemblerCommand(const std::vector<std::string> &args) {
  std::string command = shellQuoted(SC_ASSEMBLER_PATH);
  for (const std::string &arg : args)
    command += " " + shellQuoted(arg);
  return command;
}

// ---- A file read or written in the run is never replaced ---------------------------------------

TEST(RunFiles, NoOutputReplacesAFileTheRunReadOrWrote) {
  struct Case {
    std::string what;
    bool assembler;
    std::vector<std::string> args;
    std::string keptFile; ///< must keep its content
    std::string reason;   ///< on standard error
  };
  const std::vector<Case> cases = {
      {"symbol file over the INCLUDE it came from",
       false,
       {"demo.bin", "/adr", "0x4000", "0x4000", "/sym"},
       "demo.sym",
       "demo.sym: is a file this run reads"},
      {"assembler image over its own source",
       true,
       {"p.s", "/o", "./p.s"},
       "p.s",
       "./p.s: is a file this run reads"},
      {"assembler image over an INCLUDE file",
       true,
       {"q.s", "/o", "defs.h"},
       "defs.h",
       "defs.h: is a file this run reads"},
      {"assembler listing over its own image",
       true,
       {"p.s", "/o", "./p_as.prn", "/l"},
       "p_as.prn",
       "p_as.prn: is a file this run has written"},
      {"conversion through a link to the source",
       false,
       {"demo.bin", "/adr", "0x4000", "/p"},
       "demo.bin",
       "demo.pbf: is a file this run reads"},
  };
  for (const Case &c : cases) {
    MemoryPlatform platform;
    platform.putFile("demo.bin", std::string("\x12\x34\x37", 3));
    platform.putFile("symbol.h", "INCLUDE(demo.sym)\n");
    platform.putFile("demo.sym", "; hand-edited\nMAIN EQU $4000\n");
    platform.putFile("p.s", "\tORG $4000\n\tRTN\n");
    platform.putFile("q.s", "\tINCLUDE(defs.h)\n\tORG $4000\n\tRTN\n");
    platform.putFile("defs.h", "; definitions\n");
    platform.links["demo.pbf"] = "demo.bin";
    // The listing's name holds the image written first in the run, which it must not replace.
    const std::string before =
        c.keptFile == "p_as.prn" ? std::string("\x37") : platform.fileText(c.keptFile);
    const int status = c.assembler ? assemble(platform, c.args) : disassemble(platform, c.args);
    EXPECT_NE(status, 0) << c.what;
    EXPECT_EQ(platform.fileText(c.keptFile), before) << c.what;
    EXPECT_FALSE(platform.hasFile(c.keptFile + "~")) << c.what;
    EXPECT_NE(platform.out.find("File Create Error."), std::string::npos) << c.what;
    EXPECT_NE(platform.err.find(c.reason), std::string::npos) << c.what << "\n" << platform.err;
  }
}

TEST(RunFiles, AnIdentityClashInARealProcessKeepsTheFile) {
  ScratchDirectory dir;
  dir.write("p.s", "\tORG $4000\n\tRTN\n");
  fs::create_hard_link(dir / "p.s", dir / "alias.s");
  ToolResult r = runShell(dir, assemblerCommand({"p.s", "/o", "./alias.s"}));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(dir.read("p.s"), "\tORG $4000\n\tRTN\n");
  EXPECT_NE(r.errors.find("sc61860as: ./alias.s: is a file this run reads"), std::string::npos)
      << r.errors;

  // The symbol file's INCLUDE under another spelling.
  dir.write("demo.bin", program(64));
  dir.write("symbol.h", "INCLUDE(./demo.sym)\n");
  dir.write("demo.sym", "; mine\nMAIN EQU $4000\n");
  r = runBinary(dir, {"demo.bin", "/adr", "0x4000", "0x4000", "/sym"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(dir.read("demo.sym"), "; mine\nMAIN EQU $4000\n");
  EXPECT_NE(r.errors.find("demo.sym: is a file this run reads"), std::string::npos) << r.errors;
}

// ---- A replaced file is kept
// ---------------------------------------------------------------------

TEST(Backup, AReplacedFileOfOtherContentIsKeptOneLevelDeep) {
  MemoryPlatform platform;
  platform.putFile("game.bin", std::string("\x12\x34\x37", 3));
  platform.putFile("game.bas", "10 POKE 16384,18\n");
  ASSERT_EQ(disassemble(platform, {"game.bin", "/adr", "0x4000", "/bas"}), 0);
  EXPECT_EQ(platform.fileText("game.bas~"), "10 POKE 16384,18\n");
  EXPECT_NE(platform.out.find("Previous [game.bas] kept as [game.bas~].\n"), std::string::npos);
  const std::string converted = platform.fileText("game.bas");

  // The same content again keeps nothing new: the backup stays as it was.
  platform.out.clear();
  ASSERT_EQ(disassemble(platform, {"game.bin", "/adr", "0x4000", "/bas"}), 0);
  EXPECT_EQ(platform.fileText("game.bas~"), "10 POKE 16384,18\n");
  EXPECT_EQ(platform.out.find("kept as"), std::string::npos) << platform.out;

  // Other content again: the backup is the previous output, the older one is gone.
  platform.putFile("game.bin", std::string("\x12\x35\x37", 3));
  ASSERT_EQ(disassemble(platform, {"game.bin", "/adr", "0x4000", "/bas"}), 0);
  EXPECT_EQ(platform.fileText("game.bas~"), converted);
}

TEST(Backup, ARealReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchDirectory dir;
  dir.write("prog.bin", program(300));
  dir.write("prog.s", "; patched by hand\n");
  ToolResult r = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
  EXPECT_EQ(dir.read("prog.s~"), "; patched by hand\n");
  EXPECT_NE(r.console.find("Previous [prog.s] kept as [prog.s~]."), std::string::npos);
  const std::string first = dir.read("prog.s");
  r = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  EXPECT_EQ(dir.read("prog.s~"), "; patched by hand\n") << "identical rewrite kept a backup";
  EXPECT_EQ(dir.read("prog.s"), first);
  EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"prog.bin", "prog.s", "prog.s~"}));
}

TEST(Backup, AnEqualOutputLeavesTheFileInPlaceWithANewTimeUnlessItHasTwoNames) {
  ScratchDirectory dir;
  dir.write("prog.bin", program(300));
  ToolResult r = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
  const std::string first = dir.read("prog.s");
  // An old time, so that the new one shows whatever the clock's grain.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir / "prog.s", old);
  struct stat before {};
  ASSERT_EQ(stat((dir / "prog.s").c_str(), &before), 0);
  r = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
  struct stat after {};
  ASSERT_EQ(stat((dir / "prog.s").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the equal file was replaced";
  EXPECT_GT(fs::last_write_time(dir / "prog.s"), old);
  EXPECT_EQ(dir.read("prog.s"), first);
  EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"prog.bin", "prog.s"}));

  // A second name for the file: the output gets a file of its own, the other name keeps the old.
  fs::create_hard_link(dir / "prog.s", dir / "other.s");
  r = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
  ASSERT_EQ(stat((dir / "prog.s").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.read("prog.s"), first);
  EXPECT_EQ(dir.read("other.s"), first);
  EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"other.s", "prog.bin", "prog.s"}));
}

TEST(Backup, RewritesOfEverySizeKeepAnEqualFileAndBackUpAnotherOne) {
  // An output of one block is written as it comes; a larger one that replaces a file is held in
  // memory and compared at the close; one beyond what is held (a long tape) goes out from there
  // on. Each way, an equal rewrite leaves the file in place and another one keeps the old file.
  struct Case {
    std::string what;
    std::size_t imageBytes;
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"one block", 300, {"prog.bin", "/adr", "0x4000", "/nc"}, "prog.s"},
      {"held", 6000, {"prog.bin", "/adr", "0x4000"}, "prog.lst"},
      {"beyond what is held", 9000, {"prog.bin", "/adr", "0x4000", "/wav"}, "prog.wav"},
  };
  for (const Case &c : cases) {
    ScratchDirectory dir;
    dir.write("prog.bin", program(c.imageBytes));
    ToolResult r = runBinary(dir, c.args);
    ASSERT_EQ(r.exitStatus, 0) << c.what << r.console << r.errors;
    const std::string first = dir.read(c.output);
    ASSERT_GT(first.size(), c.imageBytes) << c.what;
    struct stat before {};
    ASSERT_EQ(stat((dir / c.output).c_str(), &before), 0);
    r = runBinary(dir, c.args);
    ASSERT_EQ(r.exitStatus, 0) << c.what << r.console << r.errors;
    struct stat after {};
    ASSERT_EQ(stat((dir / c.output).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_FALSE(fs::exists(dir / (c.output + "~"))) << c.what;

    std::string edited = first;
    edited[edited.size() / 2] ^= 1;
    dir.write(c.output, edited);
    r = runBinary(dir, c.args);
    ASSERT_EQ(r.exitStatus, 0) << c.what << r.console << r.errors;
    EXPECT_TRUE(dir.read(c.output) == first) << c.what;
    EXPECT_TRUE(dir.read(c.output + "~") == edited) << c.what;
    EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"prog.bin", c.output, c.output + "~"}))
        << c.what;
  }
}

// ---- Outputs that are not regular files
// ----------------------------------------------------------

TEST(NonRegularOutput, DevicesAndLinksToThemAreWrittenStraightAndLinksStay) {
  // As whoever runs the tests: a link to standard output, a FIFO with a reader, and a link to a
  // regular file, which is replaced while the link stays.
  ScratchDirectory dir;
  dir.write("t.s", "\tORG $4000\n\tDB $41,$42\n");
  fs::create_symlink("/proc/self/fd/1", dir / "so");
  ToolResult r = runShell(dir, assemblerCommand({"t.s", "/o", "so"}));
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.console.find("AB"), std::string::npos) << r.console;
  EXPECT_TRUE(fs::is_symlink(dir / "so"));

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);
  // The shell holds the FIFO open for reading before the tool opens it.
  r = runShell(dir, "exec 4<>pipe; " + assemblerCommand({"t.s", "/o", "pipe"}) +
                        " && head -c 2 <&4 >from_pipe");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(dir.read("from_pipe"), "AB");
  struct stat info {};
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  ScratchDirectory elsewhere;
  elsewhere.write("real.bin", "old");
  fs::create_symlink(elsewhere / "real.bin", dir / "out.bin");
  r = runShell(dir, assemblerCommand({"t.s", "/o", "out.bin"}));
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_TRUE(fs::is_symlink(dir / "out.bin"));
  EXPECT_EQ(elsewhere.read("real.bin"), "AB");
  EXPECT_EQ(elsewhere.read("real.bin~"), "old");
}

TEST(NonRegularOutput, AsRootAPrivateDevFolderKeepsItsLinksAndDevices) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
  if (std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare -m is not allowed here";
  ScratchDirectory dir;
  dir.write("t.s", "\tORG $4000\n\tDB $41,$42\n");
  fs::create_directory(dir / "dev");
  // Everything happens in a namespace of its own, on a tmpfs over the scratch folder's dev/
  // and then over /dev: the machine's own /dev is never touched.
  const std::string d = shellQuoted(dir.path().string());
  const std::string script =
      "set -e; mount --make-rprivate / ; mount -t tmpfs none " + d + "/dev; cd " + d +
      "/dev; mknod null c 1 3; ln -s /proc/self/fd/1 stdout; mount --bind " + d + "/dev /dev; cd " +
      d + "; " + assemblerCommand({"t.s", "/o", "/dev/stdout"}) + "; " +
      assemblerCommand({"t.s", "/o", "/dev/null"}) +
      "; test -L /dev/stdout && test -c /dev/null && echo LINKS-KEPT";
  const ToolResult r = runShell(dir, "unshare -m sh -c " + shellQuoted(script));
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.console.find("AB"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("LINKS-KEPT"), std::string::npos) << r.console << r.errors;
}

TEST(NonRegularOutput, AsAnOrdinaryUserTheNullDeviceStaysADevice) {
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  ScratchDirectory dir;
  dir.write("t.s", "\tORG $4000\n\tDB $41,$42\n");
  fs::permissions(dir.path(), fs::perms::all);
  const std::string asUser =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : std::string();
  const ToolResult r =
      runShell(dir, asUser + assemblerCommand({"t.s", "/o", "/dev/null"}) + " && echo DONE");
  EXPECT_NE(r.console.find("DONE"), std::string::npos) << r.console << r.errors;
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// ---- Temporaries
// ---------------------------------------------------------------------------------

TEST(Temporaries, TheSourceBodyIsReadBackWithoutItsName) {
  // A body reopened by its name would meet the read error planted there.
  MemoryPlatform platform;
  platform.putFile("prog.bin", program(500));
  platform.readErrorAt["_kestrnc_1.tmp"] = 0;
  EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "/nc"}), 0) << platform.out;
  EXPECT_NE(platform.fileText("prog.s").find("ORG\t$4000"), std::string::npos);
  EXPECT_FALSE(platform.hasFile("_kestrnc_1.tmp"));
}

TEST(Temporaries, OutputNamesUpToTheLongestNameCanBeWritten) {
  ScratchDirectory dir;
  for (const std::size_t length : {242, 243, 250, 255}) {
    const std::string stem(length - 4, 'n');
    dir.write(stem + ".bin", program(200));
    const ToolResult r = runBinary(dir, {stem + ".bin", "/adr", "0x4000", "/nc"});
    EXPECT_EQ(r.exitStatus, 0) << length << "\n" << r.errors;
    EXPECT_TRUE(dir.has(stem + ".s")) << length;
    fs::remove(dir / (stem + ".bin"));
    fs::remove(dir / (stem + ".s"));
  }
  EXPECT_TRUE(directoryNames(dir).empty());
}

bool straceCanDelay() {
  return std::system("strace -o /dev/null -e trace=rename -e inject=rename:delay_enter=1 true "
                     ">/dev/null 2>&1") == 0;
}

TEST(Temporaries, ATerminatingSignalRemovesThemAndEndsTheRunBySignal) {
  if (!straceCanDelay()) GTEST_SKIP() << "strace cannot delay system calls here";
  // The rename that puts the source in place is held for a while; meanwhile the body and the
  // source's temporary exist, and the signal arrives.
  for (const int signal : {15, 2, 1}) {
    ScratchDirectory dir;
    dir.write("prog.bin", program(2000));
    // The tool runs in the foreground, so that SIGINT is not ignored as in a background job.
    const std::string traced =
        "echo $$ >tracer.pid; exec strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
        "-e inject=rename,renameat,renameat2:delay_enter=2000000 " +
        toolCommand({"prog.bin", "/adr", "0x4000", "/nc"});
    const std::string command = "( sleep 1; kill -" + std::to_string(signal) +
                                " $(pgrep -P $(cat tracer.pid)) ) & sh -c " + shellQuoted(traced) +
                                "; s=$?; wait; rm -f tracer.pid; (exit $s)";
    const ToolResult r = runShell(dir, command);
    EXPECT_EQ(r.exitStatus, 128 + signal) << r.console << r.errors;
    for (const std::string &name : directoryNames(dir))
      EXPECT_FALSE(name.ends_with(".tmp")) << name << " left after signal " << signal;
  }
}

// ---- Everything of a run beside its output
// -------------------------------------------------------

TEST(OutputFolder, PicturesAndTheBodyGoBesideTheOutput) {
  MemoryPlatform platform;
  platform.putFile("sub/demo.bin", program(64));
  platform.putFile("symbol.h", "LOGO: SAB $4010,$401F\n");
  ASSERT_EQ(disassemble(platform, {"sub/demo.bin", "/adr", "0x4000", "/nc", "/img"}), 0)
      << platform.out;
  EXPECT_TRUE(platform.hasFile("sub/LOGO.bmp"));
  EXPECT_FALSE(platform.hasFile("LOGO.bmp"));
  EXPECT_NE(platform.fileText("sub/demo.s").find("INCBIN(LOGO.bmp)"), std::string::npos);

  // A read-only working folder does not matter when the output's folder is writable.
  ScratchDirectory dir;
  fs::create_directory(dir / "sub");
  dir.write("sub/demo.bin", program(300));
  fs::create_directory(dir / "ro");
  const std::string tool = toolCommand({"../sub/demo.bin", "/adr", "0x4000", "/nc"});
  const std::string asUser =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : std::string();
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir / "sub", fs::perms::all);
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const ToolResult r = runShell(dir, "(cd ro && " + asUser + tool + ")");
  EXPECT_EQ(r.exitStatus, 0) << r.console << r.errors;
  EXPECT_TRUE(dir.has("sub/demo.s"));
}

} // namespace
