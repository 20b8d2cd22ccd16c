// Naming the outputs (-o, the symbol file, -q), the reason line on standard error behind every
// error, and the inputs that were cut or injected silently before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "platform/memory_platform.h"
#include "scratch_directory.h"
#include "tool_process.h"

namespace {

// argv[0] is prepended here, so callers pass only the real arguments. runTool's status is then
// turned into the process exit code.
int disassemble(MemoryPlatform &platform, std::vector<std::string> args) {
  args.insert(args.begin(), "sc61860dis");
  return exitCode(runTool(args, platform));
}

// The assembler counterpart of disassemble, giving the same kind of numeric exit code from
// runAssembler.
int assemble(MemoryPlatform &platform, std::vector<std::string> args) {
  args.insert(args.begin(), "sc61860as");
  return exitCode(runAssembler(args, platform));
}

// The explicit length of 3 keeps the string independent of any terminator. Several tests expect
// exactly these bytes back after assembling the disassembly again.
const std::string code("\x12\x34\x37", 3); // LP $34, RTN

// ---- Every output can be named ------------------------------------------------------------------

TEST(OutputName, EveryFormOfTheOptionNamesTheMainOutput) {
  // For each spelling of the option, the same loop covers three outputs. The listing goes to
  // "out/x.txt" and no "prog.lst" is made. A "/p" conversion goes to "conv.pbf". The assembler
  // fails with 1 while "p.s" is missing, then writes the single RTN byte 0x37 once the file
  // exists.
  for (const char *form : {"-o", "/o", "/O", "--output"}) {
    MemoryPlatform platform;
    platform.putFile("prog.bin", code);
    EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", form, "out/x.txt"}), 0) << form;
    EXPECT_NE(platform.fileText("out/x.txt").find("DISASSEMBLY COMPLETE"), std::string::npos);
    EXPECT_FALSE(platform.hasFile("prog.lst"));
    platform.out.clear();
    EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "/p", form, "conv.pbf"}), 0);
    EXPECT_TRUE(platform.hasFile("conv.pbf"));
    EXPECT_EQ(assemble(platform, {"p.s", form, "img.bin"}), 1); // no p.s yet
    platform.putFile("p.s", "\tORG $4000\n\tRTN\n");
    EXPECT_EQ(assemble(platform, {"p.s", form, "img.bin"}), 0) << form;
    EXPECT_EQ(platform.fileText("img.bin"), "\x37");
  }
}

// With "-o -", the listing text lands on standard output and the progress line "DISASSEMBLY
// COMPLETE" moves to standard error, so the output stream holds only the listing. No file named
// "-" is made.
TEST(OutputName, DashWritesToStandardOutputAndTheMessagesGoToStandardError) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", code);
  ASSERT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "/nc", "-o", "-"}), 0);
  EXPECT_TRUE(platform.out.starts_with("\r\n;SC61860 DISASSEMBLER")) << platform.out;
  EXPECT_NE(platform.out.find("ORG\t$4000"), std::string::npos);
  EXPECT_EQ(platform.out.find("DISASSEMBLY COMPLETE"), std::string::npos);
  EXPECT_NE(platform.err.find("DISASSEMBLY COMPLETE"), std::string::npos);
  EXPECT_FALSE(platform.hasFile("-"));

  // The same in a real process, through a pipe, and for the assembler.
  ScratchDirectory dir;
  dir.write("t.s", "\tORG $4000\n\tDB $41,$42\n");
  // runShell starts the assembler binary in the scratch directory. The DB bytes $41,$42 come out
  // on its standard output as "AB", and the success message goes to standard error.
  const ToolResult r = runShell(dir, shellQuoted(SC_ASSEMBLER_PATH) + " t.s -o -");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, "AB");
  EXPECT_NE(r.errors.find("Bin File Created."), std::string::npos);
}

// symbol.h is the symbol file read when no option names another. "--symbols" replaces it, so STRAY
// is absent; "--no-symbols" reads none, so both names are absent. The second run rewrites
// prog.lst, so the last two checks see the new listing.
TEST(OutputName, TheSymbolFileCanBeNamedOrLeftOut) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", code);
  platform.putFile("symbol.h", "STRAY EQU $4000\n");
  platform.putFile("mine.h", "MAIN EQU $4000\n");
  ASSERT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "--symbols", "mine.h"}), 0);
  EXPECT_NE(platform.fileText("prog.lst").find("MAIN"), std::string::npos);
  EXPECT_EQ(platform.fileText("prog.lst").find("STRAY"), std::string::npos);
  ASSERT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "--no-symbols"}), 0);
  EXPECT_EQ(platform.fileText("prog.lst").find("STRAY"), std::string::npos);
  EXPECT_EQ(platform.fileText("prog.lst").find("MAIN"), std::string::npos);
}

// "-q" silences standard output both on success, where the listing is still written, and on
// failure. The reason line on standard error stays either way.
TEST(OutputName, QuietKeepsStandardOutputEmptyButNotTheReasons) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", code);
  EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "-q"}), 0);
  EXPECT_EQ(platform.out, "");
  EXPECT_TRUE(platform.hasFile("prog.lst"));
  EXPECT_EQ(disassemble(platform, {"missing.bin", "/adr", "0x4000", "--quiet"}), 1);
  EXPECT_EQ(platform.out, "");
  EXPECT_EQ(platform.err, "sc61860dis: missing.bin: No such file or directory\n");
}

TEST(OutputName, TheDocumentedFullCommandLineIsAccepted) {
  MemoryPlatform platform;
  platform.putFile("play.bin", std::string(0x200, '\x37'));
  // Three "/adr" values plus the listed switches must be accepted together. The source lands in
  // "play.s" and the symbols in "play.sym"; err is streamed into the failure message.
  EXPECT_EQ(disassemble(platform, {"play.bin", "/adr", "0x60E8", "0x60E8", "0x6200", "/f", "/nc",
                                   "/xref", "/sym"}),
            0)
      << platform.err;
  EXPECT_TRUE(platform.hasFile("play.s"));
  EXPECT_TRUE(platform.hasFile("play.sym"));
}

// ---- Every error says where and why -------------------------------------------------------------

TEST(Reasons, EveryErrorOfTheDisassemblerHasAReasonLine) {
  // The console text and the reason are matched as substrings, so a reason may be only a prefix
  // such as "p.hex:2: ", which pins the file and line but not the wording.
  struct Case {
    std::string what;
    std::string name;  ///< the input's name
    std::string bytes; ///< its content; "-" for none
    std::vector<std::string> options;
    std::string console; ///< unchanged message on standard output
    std::string reason;  ///< the line on standard error
  };
  const std::vector<Case> cases = {
      {"missing input",
       "gone.bin",
       "-",
       {"/adr", "0"},
       "Invalid File Name.",
       "sc61860dis: gone.bin: No such file or directory\n"},
      {"empty input",
       "empty.bin",
       "",
       {"/adr", "0"},
       "Output Buffer Not Allocated.",
       "sc61860dis: empty.bin: the file holds no data\n"},
      {"raw image without address",
       "p.bin",
       code,
       {},
       "Address not defined.",
       "sc61860dis: p.bin: a raw image needs its load address: /adr ADDRESS\n"},
      {"/adr without a value",
       "p.bin",
       code,
       {"/adr"},
       "Address not defined.",
       "sc61860dis: p.bin: a raw image needs its load address: /adr ADDRESS\n"},
      {"output equal to the source",
       "p.lst",
       code,
       {"/adr", "0"},
       "Invalid Source File Name.",
       "sc61860dis: p.lst: the output would replace the source file\n"},
      {"PJ HEX bad address",
       "p.hex",
       "4000 1234:46\r\n4008 1234:46\r\n",
       {},
       "Illigal",
       "sc61860dis: p.hex:2: "},
      {"PJ HEX checksum",
       "p.hex",
       "4000 1234:46\r\n4002 1234:47\r\n",
       {},
       "Sum Error.",
       "sc61860dis: p.hex:2: checksum error: the line's bytes sum to $46, its checksum says $47\n"},
      {"Intel HEX checksum",
       "p.ihx",
       ":0140000037FF\r\n:00000001FF\r\n",
       {},
       "Sum Error.",
       "sc61860dis: p.ihx:1: checksum error: the line's bytes sum to $"},
      {"text dump bad digit",
       "p.txt",
       "12 34\r\n56 G7\r\n",
       {"/adr", "0"},
       "Illigal",
       "sc61860dis: p.txt:2: "},
  };
  for (const Case &c : cases) {
    MemoryPlatform platform;
    // "-" is the marker for a missing input. An empty bytes string still creates a file, which is
    // how the "empty input" case gets a zero-length file.
    if (c.bytes != "-") platform.putFile(c.name, c.bytes);
    std::vector<std::string> args{c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Any nonzero status counts here, because the cases fail in different ways.
    EXPECT_NE(disassemble(platform, args), 0) << c.what;
    EXPECT_NE(platform.out.find(c.console), std::string::npos) << c.what << "\n" << platform.out;
    EXPECT_NE(platform.err.find(c.reason), std::string::npos) << c.what << "\n" << platform.err;
  }
}

TEST(Reasons, SymbolFileErrorsNameTheFileAndLineAlsoInsideIncludes) {
  MemoryPlatform platform;
  platform.putFile("prog.bin", code);
  platform.putFile("symbol.h", "A EQU 1\nINCLUDE(more.h)\nB EQU 2\n");
  platform.putFile("more.h", "C EQU 3\n\nD EQU (4\n");
  EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000"}), 1);
  EXPECT_NE(platform.out.find("ERROR CODE:007"), std::string::npos) << platform.out;
  EXPECT_NE(platform.err.find("sc61860dis: more.h:3: "), std::string::npos) << platform.err;

  // The length of 17 is given so the NUL byte inside the line stays in the file instead of ending
  // the string there.
  platform.putFile("symbol.h", std::string("SA $4010\0,$4020\n", 17));
  platform.err.clear();
  EXPECT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000"}), 1);
  EXPECT_NE(platform.err.find("symbol.h:1: the line holds a NUL byte"), std::string::npos)
      << platform.err;
}

// Every rejected command line gives exit 1 and "Invalid Parameters." on standard output, and
// standard error starts with the reason. An empty "--output=" value is refused like a missing one.
TEST(Reasons, TheAssemblersRejectedCommandLineNamesArgumentAndReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{}, "sc61860as: No source file given.\n"},
      {{"p.s", "/x"}, "sc61860as: Unknown option \"/x\".\n"},
      {{"p.s", "/Hex"}, "sc61860as: Option \"/Hex\" is written in mixed case"},
      {{"p.s", "/o"}, "sc61860as: Option \"/o\" needs a file name after it.\n"},
      {{"p.s", "--output", ""}, "sc61860as: Option \"--output\" needs a file name after it.\n"},
      {{"p.s", "--output="}, "sc61860as: Option \"--output\" needs a file name after it.\n"},
      {{"p.s", "-D", "1X"}, "sc61860as: Invalid definition \"1X\": NAME or NAME=VALUE.\n"},
      {{"p.s", "--define=X="}, "sc61860as: Invalid definition \"X=\": NAME or NAME=VALUE.\n"},
      {{"p.s", "--define"}, "sc61860as: Option \"--define\" needs NAME or NAME=VALUE after it.\n"},
      {{"p.s", "-I"}, "sc61860as: Option \"-I\" needs a folder after it.\n"},
      {{"p.s", "--include-dir="}, "sc61860as: Option \"--include-dir=\" needs a folder"},
      {{"p.s", "-M", ""}, "sc61860as: Option \"-M\" needs a file name after it.\n"},
  };
  for (const Case &c : cases) {
    MemoryPlatform platform;
    EXPECT_EQ(assemble(platform, c.args), 1);
    EXPECT_NE(platform.out.find("Invalid Parameters.\n"), std::string::npos);
    EXPECT_TRUE(platform.err.starts_with(c.reason)) << platform.err;
  }
}

// 2000 bytes against a picture of 1536 leaves 2000 - 1536 = 464 bytes undrawn, and the run still
// returns 0. In the second run the image covers $4000 to $47CF, so execute $9000 is outside: it is
// warned about, and the conversion still succeeds.
TEST(Reasons, WhatTheRunDropsIsSaid) {
  MemoryPlatform platform;
  platform.putFile("big.bin", std::string(2000, '\x55'));
  ASSERT_EQ(disassemble(platform, {"big.bin", "/adr", "0x4000", "/bmp"}), 0);
  EXPECT_NE(platform.err.find("sc61860dis: big.bin: warning: the picture shows the 1536 bytes "
                              "from $4000; the 464 bytes after them are not drawn"),
            std::string::npos)
      << platform.err;
  platform.err.clear();
  ASSERT_EQ(disassemble(platform, {"big.bin", "/adr", "0x4000", "0x9000", "/p"}), 0);
  EXPECT_NE(platform.err.find("big.bin: warning: execute address $9000 lies outside the image"),
            std::string::npos)
      << platform.err;
}

// ---- Nothing cut or injected silently -----------------------------------------------------------

TEST(NothingCut, LongOrNulOperandsAreErrorsNamingTheLine) {
  // sum grows from "0" by "+0" while it is at most 256 characters long, which stops at 257 (1, 3,
  // 5 … 257). Adding "+5" makes the operand 259 characters, just over the limit.
  std::string sum = "0";
  while (sum.size() <= 256)
    sum += "+0";
  sum += "+5";
  struct Case {
    std::string source;
    std::string error;
  };
  // Columns count the tab as one character. The operand after "\tDB " starts at column 5, and
  // after "X\tEQU " at column 7. The third source's explicit length of 20 keeps its NUL byte.
  const std::vector<Case> cases = {
      {"\tORG $4000\n\tDB " + sum + "\n", "prog.s:2:5: error: operand longer than 256 characters"},
      {"\tORG $4000\nX\tEQU " + sum + "\n\tDB X\n",
       "prog.s:2:7: error: operand longer than 256 characters"},
      {std::string("\tORG $4000\n\tDB 5\0+1\n", 20), "prog.s:2:5: error: operand holds a NUL byte"},
  };
  for (const Case &c : cases) {
    MemoryPlatform platform;
    platform.putFile("prog.s", c.source);
    EXPECT_EQ(assemble(platform, {"prog.s"}), 1);
    EXPECT_NE(platform.err.find(c.error), std::string::npos) << platform.err;
    // prog_as.bin is the assembler's default output for prog.s. An operand error must leave no
    // image behind.
    EXPECT_FALSE(platform.hasFile("prog_as.bin"));
  }
}

TEST(NothingCut, ATextImageThatStopsAtALongTokenKeepsWhatCameBeforeAndSaysSo) {
  MemoryPlatform platform;
  // The second line is a single 300-digit token. The run still returns 0, and the expected 130
  // bytes are the first line's two plus 128 more, with none from "56 78" on the third line.
  platform.putFile("p.txt", "12 34\r\n" + std::string(300, '1') + "\r\n56 78\r\n");
  ASSERT_EQ(disassemble(platform, {"p.txt", "/adr", "0x4000", "/b"}), 0);
  EXPECT_EQ(platform.fileText("p.bin").size(), 2u + 128u);
  EXPECT_NE(platform.err.find("sc61860dis: p.txt:2: warning: a token longer than 256 characters"),
            std::string::npos)
      << platform.err;
  // A file read to its end says nothing.
  platform.err.clear();
  platform.putFile("p.txt", "12 34\r\n56 78\r\n");
  ASSERT_EQ(disassemble(platform, {"p.txt", "/adr", "0x4000", "/b"}), 0);
  EXPECT_EQ(platform.err, "");
}

// Each line break in the name shows as "?" in the listing title, so the name adds no source lines.
// Reassembling gives back exactly code; injected ORG and DB lines would have changed that image.
TEST(NothingCut, ALineBreakInTheSourceNameAddsNoLines) {
  MemoryPlatform platform;
  const std::string name = "x\nORG $3FFF\n DB $99";
  platform.putFile(name, code);
  ASSERT_EQ(disassemble(platform, {name, "/adr", "0x4000", "/nc", "-o", "x.s"}), 0);
  const std::string source = platform.fileText("x.s");
  EXPECT_NE(source.find("DISASSEMBLY LIST OF [x?ORG $3FFF? DB $99]"), std::string::npos);
  ASSERT_EQ(assemble(platform, {"x.s"}), 0) << platform.err;
  EXPECT_EQ(platform.fileText("x_as.bin"), code);
}

// 78 40 1D is a CALL to $401D. The symbol MDL401D has a spelling like an automatic label but
// points to $401C. Reassembling must succeed and give back the same 32 bytes, so the name is not
// defined twice.
TEST(NothingCut, ASymbolNameSpelledLikeAnAutomaticLabelIsNotDefinedTwice) {
  MemoryPlatform platform;
  // CALL $401D from $4000 (78 40 1D), RTN; the routine at $401D.
  std::string image(0x20, '\x37');
  image[0] = '\x78';
  image[1] = '\x40';
  image[2] = '\x1D';
  platform.putFile("prog.bin", image);
  platform.putFile("symbol.h", "MDL401D EQU $401C\n");
  ASSERT_EQ(disassemble(platform, {"prog.bin", "/adr", "0x4000", "/nc"}), 0);
  ASSERT_EQ(assemble(platform, {"prog.s"}), 0) << platform.err << platform.fileText("prog.s");
  EXPECT_EQ(platform.fileText("prog_as.bin"), image);
}

// ---- Out of memory ------------------------------------------------------------------------------

/// An address space limit on the tool: not with AddressSanitizer, which reserves terabytes.
bool memoryLimitsWork() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return std::system("command -v prlimit >/dev/null 2>&1") == 0;
#endif
}

// An unlimited run gives the reference prog.s, and 300000 symbols make memory use large. Each
// limit, from 24 to 160 MB, must then end one of two ways: the identical file with status 0, or
// status 2 with "out of memory" and only the two inputs left in the directory. megabytes << 20
// turns the limit into bytes.
TEST(OutOfMemory, EitherTheFullResultOrOneMessageAndNoOutput) {
  if (!memoryLimitsWork()) GTEST_SKIP() << "no address space limit here (prlimit, sanitizers)";
  ScratchDirectory dir;
  dir.write("prog.bin", program(0x8000));
  std::string symbols;
  for (unsigned i = 0; i < 300000; ++i)
    symbols += "N" + std::to_string(i) + " EQU " + std::to_string(i % 65536) + "\n";
  dir.write("symbol.h", symbols);
  const ToolResult full = runBinary(dir, {"prog.bin", "/adr", "0x4000", "/nc"});
  ASSERT_EQ(full.exitStatus, 0) << full.errors;
  const std::string expected = dir.read("prog.s");
  std::filesystem::remove(dir / "prog.s");
  bool sawOutOfMemory = false;
  for (const int megabytes : {24, 40, 64, 96, 160}) {
    const ToolResult r = runShell(dir, "prlimit --as=" + std::to_string(megabytes << 20) + " " +
                                           toolCommand({"prog.bin", "/adr", "0x4000", "/nc"}));
    if (r.exitStatus == 0) {
      EXPECT_TRUE(dir.read("prog.s") == expected) << megabytes << " MB";
    } else {
      sawOutOfMemory = true;
      EXPECT_EQ(r.exitStatus, 2) << megabytes << " MB\n" << r.errors;
      EXPECT_NE(r.errors.find("sc61860dis: out of memory"), std::string::npos) << r.errors;
      EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"prog.bin", "symbol.h"}));
    }
    // Both names are removed with errors ignored, so the next limit starts with only the two
    // inputs present.
    std::error_code ignored;
    std::filesystem::remove(dir / "prog.s", ignored);
    std::filesystem::remove(dir / "prog.s~", ignored);
  }
  // At least one limit must have failed. Otherwise no run reached the out-of-memory path and the
  // test proved nothing about it.
  EXPECT_TRUE(sawOutOfMemory) << "no limit was low enough";
}

// big.h is over 4 MiB and is included 100 times. Holding 100 copies at once would need more than
// 400 MiB, twice the 200 MiB limit, so exit 0 with the single RTN byte 0x37 shows the file is kept
// once.
TEST(OutOfMemory, AFileIncludedManyTimesIsHeldOnce) {
  if (!memoryLimitsWork()) GTEST_SKIP() << "no address space limit here (prlimit, sanitizers)";
  ScratchDirectory dir;
  dir.write("big.h", "; " + std::string(4 << 20, 'x') + "\n");
  std::string source = "\tORG $4000\n";
  for (int i = 0; i < 100; ++i)
    source += "\tINCLUDE(big.h)\n";
  source += "\tRTN\n";
  dir.write("p.s", source);
  const ToolResult r = runShell(dir, "prlimit --as=" + std::to_string(200 << 20) + " " +
                                         shellQuoted(SC_ASSEMBLER_PATH) + " p.s");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(dir.read("p_as.bin"), "\x37");
}

} // namespace
