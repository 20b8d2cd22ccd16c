// What the environment can do to a run: other runs in the same folder, planted names and links,
// special files, read errors, closed standard streams, a kill halfway through an output. None
// of it may lose or corrupt a file, hang the tool, or pass for a good result.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "disasm/disassembler.h"
#include "platform/memory_platform.h"
#include "scratch_directory.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;

// A second program, so that two runs side by side have different outputs.
std::string otherProgram(std::size_t size) {
  std::string bytes = program(size);
  for (std::size_t i = 0; i < bytes.size(); i += 7)
    bytes[i] = '\x37'; // RTN
  return bytes;
}

bool straceWorks() {
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// ---- In memory: read errors ------------------------------------------------------------------

struct MemoryRun {
  MemoryPlatform platform;
  int status = -1;
  void run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"sc61860dis"};
    argv.insert(argv.end(), args.begin(), args.end());
    status = exitCode(runTool(argv, platform));
  }
};

TEST(ReadError, AnInputCutByAReadErrorFailsTheRunAndCreatesNothing) {
  // Each format is made by the tool's own writer from one program, then read back with the read
  // failing halfway through the file.
  struct Case {
    std::string conversion;
    std::string name;
  };
  const Case cases[] = {{"/p", "prog.pbf"},   {"/bas", "prog.bas"}, {"/pj", "prog.hex"},
                        {"/hex", "prog.ihx"}, {"/bmp", "prog.bmp"}, {"/b", "prog.bin"}};
  for (const Case &c : cases) {
    MemoryRun maker;
    maker.platform.putFile("prog.dat", program(c.conversion == "/bmp" ? 1536 : 6000));
    maker.run({"prog.dat", "/adr", "$4000", c.conversion});
    ASSERT_EQ(maker.status, 0) << c.name << maker.platform.out;
    const std::vector<std::uint8_t> file = maker.platform.files.at(c.name);

    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{c.name == "prog.bin" ? "/p" : "/b"}, {}}) {
      MemoryRun reader;
      reader.platform.files[c.name] = file;
      reader.platform.readErrorAt[c.name] = file.size() / 2;
      std::vector<std::string> args{c.name, "/adr", "$4000"};
      args.insert(args.end(), options.begin(), options.end());
      reader.run(args);
      const std::string trace = c.name + (options.empty() ? " disassembled" : " converted");
      EXPECT_EQ(reader.status, 1) << trace << "\n" << reader.platform.out;
      EXPECT_NE(reader.platform.out.find("Read Error."), std::string::npos) << trace << "\n"
                                                                            << reader.platform.out;
      EXPECT_EQ(reader.platform.out.find("Created."), std::string::npos) << trace;
      EXPECT_EQ(reader.platform.out.find("DISASSEMBLY COMPLETE"), std::string::npos) << trace;
      EXPECT_NE(reader.platform.err.find(c.name + ": Input/output error"), std::string::npos)
          << trace << "\n"
          << reader.platform.err;
      EXPECT_EQ(reader.platform.files.size(), 1u) << trace; // the input alone
    }
  }
}

TEST(ReadError, ASymbolOrIncludeFileCutByAReadErrorFailsTheRun) {
  std::string labels;
  for (int i = 0; i < 200; ++i)
    labels += "L" + std::to_string(i) + " EQU " + std::to_string(0x4000 + i) + "\n";
  for (const std::string failing : {"symbol.h", "more.h"}) {
    MemoryRun r;
    r.platform.putFile("prog.dat", program(100));
    r.platform.putFile("symbol.h", "INCLUDE (more.h)\n" + labels);
    r.platform.putFile("more.h", labels);
    r.platform.readErrorAt[failing] = labels.size() / 2;
    r.run({"prog.dat", "/adr", "$4000"});
    EXPECT_EQ(r.status, 1) << failing;
    EXPECT_NE(r.platform.out.find("File Read Error.\n"), std::string::npos) << r.platform.out;
    EXPECT_EQ(r.platform.out.find("DISASSEMBLY COMPLETE"), std::string::npos) << r.platform.out;
    EXPECT_NE(r.platform.err.find(failing + ": Input/output error"), std::string::npos)
        << r.platform.err;
    EXPECT_FALSE(r.platform.hasFile("prog.lst")) << failing;
  }
}

TEST(ReadError, ASymbolFileThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  MemoryRun r;
  r.platform.putFile("prog.dat", program(100));
  r.platform.putFile("symbol.h", "L1 EQU $4000\n");
  r.platform.refuseOpen.insert("symbol.h");
  r.run({"prog.dat", "/adr", "$4000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.platform.out.find("Warning: Symbol file [symbol.h] cannot be read.\n"),
            std::string::npos)
      << r.platform.out;
  EXPECT_EQ(r.platform.err, "sc61860dis: symbol.h: Permission denied\n");
  EXPECT_TRUE(r.platform.hasFile("prog.lst"));

  // Without a symbol file nothing is said.
  MemoryRun none;
  none.platform.putFile("prog.dat", program(100));
  none.run({"prog.dat", "/adr", "$4000"});
  EXPECT_EQ(none.platform.out.find("symbol"), std::string::npos) << none.platform.out;
  EXPECT_EQ(none.platform.err, "");
}

// ---- In memory: no output replaces the source or another output ----------------------------

TEST(ImageFiles, APictureNeverReplacesTheSourceOrAnEarlierPicture) {
  // A picture of LOGO would be LOGO.bmp, the source itself.
  MemoryRun maker;
  maker.platform.putFile("prog.dat", program(1536));
  maker.run({"prog.dat", "/adr", "$4000", "/bmp"});
  ASSERT_EQ(maker.status, 0) << maker.platform.out;

  MemoryRun logo;
  logo.platform.files["LOGO.bmp"] = maker.platform.files.at("prog.bmp");
  logo.platform.putFile("symbol.h", "LOGO: SAB $4000,$400F\n");
  logo.run({"LOGO.bmp", "/adr", "$4000", "/img"});
  EXPECT_EQ(logo.platform.files.at("LOGO.bmp"), maker.platform.files.at("prog.bmp"));
  EXPECT_NE(logo.platform.out.find("Bitmap File [LOGO.bmp] not crated.\n"), std::string::npos)
      << logo.platform.out;
  EXPECT_NE(logo.platform.err.find("LOGO.bmp: would replace the source file"), std::string::npos)
      << logo.platform.err;
  // The area is written as bytes instead.
  EXPECT_EQ(logo.platform.fileText("LOGO.lst").find("INCBIN"), std::string::npos);

  // An unlabelled area's Img4000.bmp and a label named Img4000: the first picture stays.
  MemoryRun two;
  two.platform.putFile("prog.dat", program(64));
  two.platform.putFile("symbol.h", "SAB $4000,$4007\nImg4000: SAB $4010,$4013\n");
  two.run({"prog.dat", "/adr", "$4000", "/img"});
  ASSERT_TRUE(two.platform.hasFile("Img4000.bmp")) << two.platform.out;
  // Eight columns: the first area's picture, not the second's four.
  const auto &picture = two.platform.files.at("Img4000.bmp");
  ASSERT_GE(picture.size(), 22u);
  EXPECT_EQ(picture[18], 8);
  EXPECT_NE(two.platform.out.find("Bitmap File [Img4000.bmp] not crated.\n"), std::string::npos)
      << two.platform.out;
  const std::string listing = two.platform.fileText("prog.lst");
  EXPECT_EQ(listing.find("INCBIN(Img4000.bmp)"), listing.rfind("INCBIN(Img4000.bmp)"));
}

// ---- Real processes ----------------------------------------------------------------------------

TEST(SharedFolder, TwoSourceRunsSideBySideGiveTwoCorrectOutputs) {
  ScratchDirectory dir;
  dir.write("a.dat", program(20000));
  dir.write("b.dat", otherProgram(20000));
  const std::vector<std::string> a{"a.dat", "/adr", "$4000", "/nc"};
  const std::vector<std::string> b{"b.dat", "/adr", "$4000", "/ac"};
  ASSERT_EQ(runBinary(dir, a).exitStatus, 0);
  ASSERT_EQ(runBinary(dir, b).exitStatus, 0);
  const std::string wantA = dir.read("a.s");
  const std::string wantB = dir.read("b.s");
  ASSERT_NE(wantA, wantB);
  for (int round = 0; round < 20; ++round) {
    fs::remove(dir / "a.s");
    fs::remove(dir / "b.s");
    const ToolResult r =
        runShell(dir, toolCommand(a) + " >/dev/null & " + toolCommand(b) + " >/dev/null & wait");
    ASSERT_TRUE(dir.read("a.s") == wantA) << "round " << round;
    ASSERT_TRUE(dir.read("b.s") == wantB) << "round " << round;
    ASSERT_EQ(directoryNames(dir), (std::vector<std::string>{"a.dat", "a.s", "b.dat", "b.s"}))
        << "round " << round;
  }
}

TEST(SharedFolder, PlantedNamesAndLinksSurvive) {
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  elsewhere.write("victim.txt", "not to be touched\n");
  const fs::path victim = elsewhere / "victim.txt";
  dir.write("prog.dat", program(2000));

  // A user's file of the temporary file's old name, and a link planted under that name.
  dir.write("_kestrnc.tmp", "the user's own file\n");
  ToolResult r = runBinary(dir, {"prog.dat", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(dir.read("_kestrnc.tmp"), "the user's own file\n");
  const std::string source = dir.read("prog.s");
  EXPECT_NE(source.find("ORG\t$4000"), std::string::npos);

  fs::remove(dir / "_kestrnc.tmp");
  fs::create_symlink(victim, dir / "_kestrnc.tmp");
  r = runBinary(dir, {"prog.dat", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(elsewhere.read("victim.txt"), "not to be touched\n");
  EXPECT_TRUE(fs::is_symlink(dir / "_kestrnc.tmp"));
  EXPECT_TRUE(dir.read("prog.s") == source);

  // An output name that is a link: the file it points to is replaced as a shell's ">" would,
  // its old content kept beside it, and the link stays.
  fs::create_symlink(victim, dir / "prog.lst");
  r = runBinary(dir, {"prog.dat", "/adr", "$4000"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(elsewhere.read("victim.txt~"), "not to be touched\n");
  EXPECT_TRUE(fs::is_symlink(dir / "prog.lst"));
  EXPECT_NE(elsewhere.read("victim.txt").find("DISASSEMBLY COMPLETE"), std::string::npos);

  // The source itself under the old temporary name.
  ScratchDirectory own;
  own.write("_kestrnc.tmp", program(2000));
  r = runBinary(own, {"_kestrnc.tmp", "/adr", "$4000", "/nc"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_TRUE(own.read("_kestrnc.tmp") == program(2000));
  EXPECT_NE(own.read("_kestrnc.s").find("DISASSEMBLY LIST OF [_kestrnc.tmp]"), std::string::npos);
}

TEST(SpecialFiles, FifosDevicesAndDirectoriesNeitherHangNorPassAsData) {
  struct Case {
    std::string what;
    std::string special; ///< name made a FIFO (or, with "/", a directory or device link)
    std::vector<std::string> args;
    std::string console; ///< expected on the console
    std::string reason;  ///< expected on standard error
  };
  const std::vector<Case> cases = {
      {"FIFO source",
       "fifo:prog.bin",
       {"prog.bin", "/adr", "$4000"},
       "Invalid File Name.\n",
       "prog.bin: is a FIFO"},
      {"directory source",
       "dir:prog.bin",
       {"prog.bin", "/adr", "$4000"},
       "Invalid File Name.\n",
       "prog.bin: is a directory"},
      {"device source",
       "dev:prog.bin",
       {"prog.bin", "/adr", "$4000", "/p"},
       "Invalid File Name.\n",
       "prog.bin: is a device"},
      {"FIFO symbol file",
       "fifo:symbol.h",
       {"prog.dat", "/adr", "$4000"},
       "Warning: Symbol file [symbol.h] cannot be read.\n",
       "symbol.h: is a FIFO"},
      {"FIFO include",
       "fifo:more.h",
       {"prog.dat", "/adr", "$4000"},
       "Invalid Include File Name.\n",
       "more.h: is a FIFO"},
      {"FIFO output that nobody reads",
       "fifo:prog.lst",
       {"prog.dat", "/adr", "$4000"},
       "File Create Error.\n",
       "prog.lst: is a FIFO"},
      {"FIFO conversion output",
       "fifo:prog.pbf",
       {"prog.dat", "/adr", "$4000", "/p"},
       "File Create Error.\n",
       "prog.pbf: is a FIFO"},
      {"FIFO picture",
       "fifo:LOGO.bmp",
       {"prog.dat", "/adr", "$4000", "/img"},
       "Bitmap File [LOGO.bmp] not crated.\n",
       "LOGO.bmp: is a FIFO"},
  };
  for (const Case &c : cases) {
    ScratchDirectory dir;
    dir.write("prog.dat", program(200));
    if (c.special != "fifo:symbol.h")
      dir.write("symbol.h",
                c.special == "fifo:more.h" ? "INCLUDE (more.h)\n" : "LOGO: SAB $4010,$401F\n");
    const std::string kind = c.special.substr(0, c.special.find(':'));
    const std::string name = c.special.substr(c.special.find(':') + 1);
    if (kind == "fifo")
      ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0) << c.what;
    else if (kind == "dir")
      fs::create_directory(dir / name);
    else
      fs::create_symlink("/dev/zero", dir / name);

    const ToolResult r = runShell(dir, "timeout 10 " + toolCommand(c.args));
    EXPECT_LT(r.seconds, 1.0) << c.what;
    EXPECT_NE(r.console.find(c.console), std::string::npos) << c.what << "\n" << r.console;
    EXPECT_NE(r.errors.find(c.reason), std::string::npos) << c.what << "\n" << r.errors;
    if (kind == "fifo") {
      struct stat info {};
      EXPECT_EQ(lstat((dir / name).c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode)) << c.what << ": the FIFO was replaced";
    }
  }
}

TEST(ReadError, AReadErrorInARealProcessFailsTheRun) {
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ScratchDirectory dir;
  dir.write("prog.dat", program(30000));
  ASSERT_EQ(runBinary(dir, {"prog.dat", "/adr", "$4000", "/pj"}).exitStatus, 0);
  ASSERT_GT(fs::file_size(dir / "prog.hex"), 70000u); // more than one read
  // The first read of the dump succeeds, every later one fails. Only reads of the dump count
  // (-P), not those of the loader, and a sanitizer build's leak check, which cannot run under a
  // tracer, is left out.
  const ToolResult r = runShell(dir, "ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P prog.hex "
                                     "-e trace=read -e inject=read:error=EIO:when=2+ " +
                                         toolCommand({"prog.hex", "/adr", "$4000", "/b"}));
  EXPECT_EQ(r.exitStatus, 1) << r.console;
  EXPECT_NE(r.console.find("File Read Error.\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Created."), std::string::npos) << r.console;
  EXPECT_NE(r.errors.find("prog.hex: Input/output error"), std::string::npos) << r.errors;
  EXPECT_FALSE(dir.has("prog.bin"));
}

TEST(StandardStreams, ClosedConsoleStreamsLeaveTheOutputsClean) {
  for (const std::vector<std::string> &options :
       std::vector<std::vector<std::string>>{{}, {"/nc"}, {"/p"}}) {
    ScratchDirectory reference;
    reference.write("prog.dat", program(3000));
    std::vector<std::string> args{"prog.dat", "/adr", "$4000"};
    args.insert(args.end(), options.begin(), options.end());
    runBinary(reference, args);

    ScratchDirectory closed;
    closed.write("prog.dat", program(3000));
    const ToolResult r = runShell(closed, toolCommand(args) + " >&- 2>&- <&-");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(directoryNames(closed), directoryNames(reference));
    for (const std::string &name : directoryNames(reference))
      EXPECT_TRUE(closed.read(name) == reference.read(name)) << name;
  }
}

TEST(Kill, AKillWhileTheOutputIsWrittenLeavesThePreviousFileIntact) {
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  // An output that replaces a file is held and written as it closes, in one piece: the kill
  // comes at its first write. A longer one (the tape of 9000 bytes, over 20 MB) goes out in
  // parts once it is past what is held: the kill comes after the first part.
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int killedWrite;
  };
  for (const Case &c : {Case{{"prog.dat", "/adr", "0"}, "prog.lst", 1},
                        Case{{"prog.dat", "/adr", "0", "/wav"}, "prog.wav", 2}}) {
    ScratchDirectory dir;
    dir.write("prog.dat", program(c.killedWrite == 1 ? 40000 : 9000));
    dir.write(c.output, "the previous good file\r\n");
    const ToolResult r =
        runShell(dir, "ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=write "
                      "-e inject=write:signal=KILL:when=" +
                          std::to_string(c.killedWrite) + " " + toolCommand(c.args));
    EXPECT_GE(r.exitStatus, 128) << c.output << r.console;
    EXPECT_EQ(dir.read(c.output), "the previous good file\r\n") << c.output;
  }
}

} // namespace
