/*
 * Tests the BASIC interpreter that runs loader programs and the writer that produces such
 * programs. Each run of runBasicLoader reports whether it finished, an error naming the failing
 * line, and the memory span it poked. The span is given as lowest and highest addresses into its
 * memory array. Written loader programs are read back through the "basic" reader and must give the
 * same bytes and start address. One written program is edited on purpose so that its own checksum
 * test catches the change.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/basic_interpreter.h"
#include "image/loader_program.h"
#include "test_support.h"

namespace {

// Copies the poked span with both ends included, so a run that pokes only &6000 to &6002 gives
// three bytes; a run that poked nothing gives an empty vector.
std::vector<std::uint8_t> poked(const BasicRun &run) {
  if (!run.poked) return {};
  // The end iterator is highest + 1 because highest is the last poked address, not one past it.
  return {run.memory.begin() + run.lowest, run.memory.begin() + run.highest + 1};
}

/// Loaders as books and magazines print them, each with the bytes it pokes.
TEST(BasicInterpreter, RunsTheLoadersPeopleWrote) {
  struct Case {
    const char *what;
    std::string program;
    std::uint32_t start;
    std::string bytes;
  };
  const Case cases[] = {
      {"Sharp hex", "10 POKE &6000,&12,&5F\n20 POKE &6002,&A0\n", 0x6000, "12 5F A0"},
      {"READ/DATA loop with a sum per line",
       "10 A=&7000\n"
       "20 FOR L=0 TO 1:S=0\n"
       "30 FOR I=0 TO 3:READ B:POKE A+I,B:S=S+B:NEXT I\n"
       "40 READ C:IF C<>S THEN PRINT \"ERROR\";L:END\n"
       "50 A=A+4:NEXT L:CALL &7000\n"
       "100 DATA 1,2,3,4,10\n"
       "110 DATA 255,0,16,32,303\n",
       0x7000, "01 02 03 04 FF 00 10 20"},
      {"no blanks, Sharp style", "10FORI=0TO2:POKE&6100+I,I*2:NEXTI", 0x6100, "00 02 04"},
      {"STEP down, GOSUB", "10 FOR I=3 TO 1 STEP -1:GOSUB 100:NEXT I:END\n100 POKE 99+I,I:RETURN",
       100, "01 02 03"},
      {"hex strings",
       "10 READ A$:FOR I=1 TO LEN(A$) STEP 2\n"
       "20 H$=MID$(A$,I,2):V=0:FOR K=1 TO 2:C=ASC(MID$(H$,K,1))-48\n"
       "30 IF C>9 THEN C=C-7\n"
       "40 V=V*16+C:NEXT K:POKE 512+(I-1)/2,V:NEXT I\n"
       "50 DATA \"3A5FC0\"",
       512, "3A 5F C0"},
      {"RESTORE, &H, comparisons",
       "10 RESTORE 30:READ X,Y:IF X>=Y AND NOT X=Y THEN POKE &H20,X-Y\n"
       "20 DATA 1,2\n30 DATA &H10,&0F",
       0x20, "01"},
      {"ignored statements", "5 CLEAR:CLS:WAIT 0:BEEP 1\n10 PRINT \"X:POKE 1,1\":POKE 40,4\n", 40,
       "04"},
  };
  // Every case must finish, start at the expected lowest address and poke exactly the listed
  // bytes, with nothing extra before or after them.
  for (const Case &c : cases) {
    const BasicRun run = runBasicLoader(c.program);
    EXPECT_TRUE(run.ok) << c.what << ": " << run.error;
    EXPECT_EQ(run.lowest, c.start) << c.what;
    EXPECT_EQ(poked(run), hexBytes(c.bytes)) << c.what;
  }
}

// Each failure must be reported as "line N: ..." with N the BASIC line number of the failing
// statement, whether the fault is in parsing, in running, or in a limit.
TEST(BasicInterpreter, SaysWhichLineItCannotRun) {
  // The addresses are checked against 16 bits: a third byte for POKE 65535 would land at &10000,
  // and 70000 is rejected on its own before anything is poked.
  const std::pair<std::string, std::string> cases[] = {
      {"10 POKE 1,1\n20 INPUT A\n", "line 20: cannot run \"INPUT A\""},
      {"10 GOTO 10", "line 10: more than 100000 statements run"},
      {"10 GOSUB 10", "line 10: GOSUB calls nested too deep"},
      {"10 READ A\n", "line 10: READ after the last DATA item"},
      {"10 READ A\n20 DATA X1\n", "line 10: DATA item \"X1\" is no number"},
      {"10 POKE 100,256", "line 10: POKE value 256 is no byte"},
      {"10 POKE 65535,1,2", "line 10: POKE past address &FFFF"},
      {"10 POKE 70000,1", "line 10: address 70000 out of range"},
      {"10 GOTO 99", "line 10: no line 99"},
      {"10 NEXT I", "line 10: NEXT without FOR"},
      {"10 RETURN", "line 10: RETURN without GOSUB"},
      {"10 A(1)=2", "line 10: arrays are not run"},
      {"10 A=1/0", "line 10: division by zero"},
      {"10 A=\"X\"", "line 10: a string where a number belongs"},
  };
  BasicLimits limits;
  // The limit is set explicitly so that the endless GOTO stops with the 100000 named in the
  // expected message.
  limits.steps = 100000;
  for (const auto &[program, error] : cases) {
    const BasicRun run = runBasicLoader(program, limits);
    EXPECT_FALSE(run.ok) << program;
    EXPECT_EQ(run.error, error) << program;
  }
}

/// Any image: the loader program the writer makes reads back to it, with its addresses.
TEST(LoaderProgram, ReadsBackToTheImage) {
  // A fixed linear congruential seed keeps the chosen start addresses the same on every run.
  std::uint32_t x = 5;
  for (std::size_t size : {1, 7, 8, 9, 100, 4097}) {
    x = x * 1103515245u + 12345u;
    // The modulus keeps the whole image below &10000: for size 4097 it is 61440, so the start is
    // at most 61439 and the last byte lands at 65535.
    const auto start = static_cast<std::uint32_t>((x >> 8) % (0x10001 - size));
    const std::vector<std::uint8_t> bytes = patternBytes(size);
    TestRun w;
    loadImage(w.run, start, bytes);
    auto out = w.platform.open("prog.bas", OpenMode::writeText);
    writeLoaderProgram(w.run.image, "PROG", *out);
    ASSERT_TRUE(out->close());

    TestRun t;
    openInput(t, w.platform.fileText("prog.bas"));
    // The reader is given no addresses, so the start must come from the program text itself.
    ASSERT_EQ(readImage(t.run, "basic"), 0) << t.platform.out;
    EXPECT_EQ(loadedBytes(t.run), bytes);
    EXPECT_EQ(t.run.image.start, start);
  }
}

/// A line mistyped on the machine: the program itself names it.
TEST(LoaderProgram, AMistypedLineIsNamed) {
  TestRun w;
  loadImage(w.run, 0x6000, patternBytes(20));
  auto out = w.platform.open("prog.bas", OpenMode::writeText);
  writeLoaderProgram(w.run.image, "PROG", *out);
  ASSERT_TRUE(out->close());
  std::string program = w.platform.fileText("prog.bas");
  // The search text is exactly 13 characters long (4+1+4+1+2+1), so line + 13 is the first hex
  // digit after the "&".
  const std::size_t line = program.find("1001 DATA 8,&");
  ASSERT_NE(line, std::string::npos);
  // Swapping that digit between '0' and '1' changes the value while keeping it a valid hex digit,
  // so only the line's sum check can notice the change.
  program[line + 13] = program[line + 13] == '0' ? '1' : '0';
  // The program stops at its own check and prints L; here L is poked where it can be seen.
  const std::string report = "70 PRINT \"SUM ERROR IN\";L:END";
  const std::size_t at = program.find(report);
  ASSERT_NE(at, std::string::npos);
  program.replace(at, report.size(), "70 POKE 0,L-1000:END");
  const BasicRun run = runBasicLoader(program);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.memory[0], 1);
  // The address 16 bytes into the image must still be zero, which shows the bytes after the bad
  // line were never poked.
  EXPECT_EQ(run.memory[0x6000 + 16], 0) << "the load stops at the wrong line";
}

} // namespace
