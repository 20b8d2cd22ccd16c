/*
 * Tests readPokeLoader, which rebuilds a memory image from the POKE statements of a BASIC loader,
 * and the "basic" reader that chooses between DATA lines and POKE statements. PokeRun calls
 * readPokeLoader directly on text held in a MemoryPlatform. A seeded generator writes random
 * loaders whose bytes must read back exactly. Hand-written cases cover overlaps, text that must be
 * skipped and rejected input. A table then shows which source supplies the bytes, start and
 * execute address, and written BASIC files are read back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/basic_format.h"
#include "image/poke_loader.h"
#include "platform/format.h"
#include "platform/memory_platform.h"

namespace {

// Stores the text as a file and reads it with the given /adr addresses; image is empty when the
// loader is rejected, and messages appear in platform.out.
struct PokeRun {
  MemoryPlatform platform;
  std::optional<MemoryImage> image;

  PokeRun(std::string_view text, std::vector<std::uint32_t> addresses = {}) {
    platform.putFile("load.bas", text);
    auto in = platform.open("load.bas", OpenMode::readBinary);
    image = readPokeLoader(*in, platform.messages(), addresses);
  }
  std::vector<std::uint8_t> bytes() const {
    // Requires a loaded image; copies only the first length bytes, not the whole allocation.
    return {image->data.begin(), image->data.begin() + image->length};
  }
};

/// A small random generator, the same on every run.
struct Random {
  // The fixed seed makes every failure repeat on the next run.
  std::uint32_t x;
  std::uint32_t next(std::uint32_t below) {
    x = x * 1103515245u + 12345u;
    // Dropping the low 8 bits avoids the short cycles of an LCG's low bits; below must not be 0.
    return (x >> 8) % below;
  }
};

/// Writes bytes at start as a loader the way such programs look: line numbers, POKE
/// statements of random length, several to a line, decimal or "&H" values in either case,
/// blanks here and there, REM lines and other statements in between.
std::string loaderText(std::uint32_t start, const std::vector<std::uint8_t> &bytes, Random &r) {
  // Each value is written as decimal, uppercase "&H" hex or lowercase "&h" hex, chosen at random.
  const auto number = [&](std::uint32_t value) {
    switch (r.next(3)) {
    case 0:
      return std::to_string(value);
    case 1:
      return formatText("&H%X", value);
    default:
      return formatText("&h%x", value);
    }
  };
  // The POKE after REM is only a comment and must not load anything.
  std::string text = "10 CLEAR:REM POKE 1,2\n";
  int line = 20;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The blank after the line number is optional.
    text += std::to_string(line++) + (r.next(2) != 0 ? " " : "");
    const std::uint32_t statements = 1 + r.next(3);
    for (std::uint32_t s = 0; s < statements && i < bytes.size(); ++s) {
      if (s != 0) text += r.next(2) != 0 ? ":" : " : ";
      // The colon and the POKE inside the quoted string must not start a new statement.
      if (r.next(4) == 0) text += "PRINT \"A:POKE 9,9\":";
      // The lowercase form has no blank, so the address follows the keyword directly.
      text += r.next(2) != 0 ? "POKE " : "poke";
      // Each POKE begins at the next unwritten address, so together the statements cover
      // start..start+length−1 with no gaps.
      text += number(start + static_cast<std::uint32_t>(i));
      const std::size_t count = 1 + r.next(20);
      for (std::size_t k = 0; k < count && i < bytes.size(); ++k, ++i)
        text += (r.next(3) == 0 ? " , " : ",") + number(bytes[i]);
    }
    text += r.next(2) != 0 ? "\r\n" : "\n";
  }
  // The closing CALL does not set execute; the tests pass the execute address separately as /adr.
  text += std::to_string(line) + " CALL " + std::to_string(start) + "\n";
  return text;
}

TEST(PokeLoader, ReadsBackWhatALoaderPokes) {
  Random r{7};
  for (int round = 0; round < 200; ++round) {
    // The first 100 rounds use short images, and the rest go up to 600 bytes.
    const std::uint32_t length = 1 + r.next(round < 100 ? 40 : 600);
    // Start is kept low enough for the last byte to land at or below 0xFFFF: for length 600, start
    // is at most 64936, and 64936 + 599 = 65535.
    const std::uint32_t start = r.next(0x10000 - length + 1);
    std::vector<std::uint8_t> bytes(length);
    for (auto &b : bytes)
      b = static_cast<std::uint8_t>(r.next(256));
    const std::string text = loaderText(start, bytes, r);
    // The single /adr value becomes execute, not start.
    PokeRun run(text, {start + length - 1});
    ASSERT_TRUE(run.image) << text;
    EXPECT_EQ(run.platform.out, "");
    EXPECT_EQ(run.bytes(), bytes) << text;
    EXPECT_EQ(run.image->start, start);
    EXPECT_EQ(run.image->end, start + length - 1);
    EXPECT_EQ(run.image->execute, start + length - 1);
  }
}

TEST(PokeLoader, GapsAreZeroAndLaterStatementsWin) {
  // Addresses 100–102 get 1,2,3, then 101 is overwritten with 7, and 103–109 stay 0 up to the 9 at
  // 110. With no /adr, execute is 0.
  PokeRun run("10 POKE 100,1,2,3\n"
              "20 POKE 110,9\n"
              "30 POKE 101,7\n");
  ASSERT_TRUE(run.image);
  EXPECT_EQ(run.bytes(), hexBytes("01 07 03 00 00 00 00 00 00 00 09"));
  EXPECT_EQ(run.image->start, 100u);
  EXPECT_EQ(run.image->execute, 0u);
}

TEST(PokeLoader, SkipsEverythingButPokeStatements) {
  PokeRun run("100 \"P\" REM ** POKE 1,1 **\n"
              "  \"Q\" POKE 200,1\n"                      // label before the statement
              "110 A$=\"X:POKE 2,2\":POKE 201,2\n"        // ":" inside a string
              "120 IF V FOR I=1 TO 2:NEXT I:POKE 202,3\n" // other statements first
              "130 PRINT \"open string : POKE 3,3\n"      // a string left open to the line end
              "140 REM\n"
              "\n"
              "150 POKE 203,4:REM :POKE 4,4\x1A"
              "160 POKE 5,5\n"); // after the end-of-file mark
  ASSERT_TRUE(run.image);
  EXPECT_EQ(run.platform.out, "");
  EXPECT_EQ(run.bytes(), hexBytes("01 02 03 04"));
  EXPECT_EQ(run.image->start, 200u);
}

TEST(PokeLoader, LinesOfAnyLength) {
  // A single line of 300 values must load completely.
  std::string line = "10 POKE 4096";
  for (int i = 0; i < 300; ++i)
    line += ",255";
  PokeRun run(line);
  ASSERT_TRUE(run.image);
  EXPECT_EQ(run.bytes(), std::vector<std::uint8_t>(300, 0xFF));
}

TEST(PokeLoader, NoPokeGivesAnEmptyImage) {
  PokeRun run("10 PRINT 1\n20 REM POKE 1,2\n");
  ASSERT_TRUE(run.image);
  EXPECT_EQ(run.image->length, 0u);
  EXPECT_EQ(run.platform.out, "");
}

TEST(PokeLoader, RejectsWhatCannotBeLoadedExactly) {
  // Data errors echo the line and put the message right after it, while address and overflow
  // errors put a line break between them. 65534 plus three bytes reaches 0x10000. Any statement
  // the loader cannot run rejects the whole file, and the message names its line and text.
  const BadInput cases[] = {
      {"byte above 255", "10 POKE 16384,1,256\n", "10 POKE 16384,1,256Illigal data\n"},
      {"huge byte", "10 POKE 16384,99999999999999999999\n",
       "10 POKE 16384,99999999999999999999Illigal data\n"},
      {"address above 65535", "10 POKE 65536,1\r\n", "10 POKE 65536,1\nIlligal Address\n"},
      {"hex address above FFFF", "10 POKE &H10000,1\n", "10 POKE &H10000,1\nIlligal Address\n"},
      {"bytes beyond FFFF", "10 POKE 65534,1,2,3\n", "10 POKE 65534,1,2,3\nBuffer over flow.\n"},
      {"no byte", "10 POKE 100\n", "10 POKE 100Illigal data\n"},
      {"nothing after the keyword", "10 POKE\n", "10 POKEIlligal data\n"},
      {"empty value", "10 POKE 100,,1\n", "10 POKE 100,,1Illigal data\n"},
      {"&H without digits", "10 POKE 100,&H\n", "10 POKE 100,&HIlligal data\n"},
      {"a statement the loader cannot run", "10 POKE A,1\n20 INPUT B\n",
       "Loader not run: line 20: cannot run \"INPUT B\".\n"},
  };
  for (const BadInput &c : cases) {
    PokeRun run(c.text);
    EXPECT_FALSE(run.image) << c.what;
    EXPECT_EQ(run.platform.out, c.console) << c.what;
  }
}

// Through the BASIC reader: which files are loaders, and where the addresses come from.

struct BasicCase {
  const char *what;
  std::string text;
  std::vector<std::uint32_t> addresses;
  int status;
  std::string_view console;
  std::string_view bytes;
  std::uint32_t start;
  std::uint32_t execute;
};

TEST(BasicReader, DataLinesPokeLoadersAndHeaderAddresses) {
  // The header gives name, start, end and execute in &H hex. The data line holds bytes 01 02 with
  // sum 3.
  const std::string header = "999 DATA GAME.EXE,&HC000,&HC002,&HC001\r\n";
  const std::string data = "1000 DATA 0102,03\r\n";
  const std::string withHeader = header + data;
  // DATA lines win over POKE statements. With DATA lines, /adr values override the header,
  // wherever the header appears. A POKE file starts at its lowest POKE address and takes execute
  // from /adr, ignoring the header. Without a header or /adr, the read fails, except that a file
  // with neither DATA nor POKE and an /adr value loads nothing and still succeeds.
  const BasicCase cases[] = {
      {"data lines at /adr", data, {0x100, 0x101}, 0, "", "01 02", 0x100, 0x101},
      {"/adr before the header", withHeader, {0x100}, 0, "", "01 02", 0x100, 0},
      {"header without /adr", withHeader, {}, 0, "", "01 02", 0xC000, 0xC001},
      {"header after the data lines",
       std::string(data) + std::string(header),
       {},
       0,
       "",
       "01 02",
       0xC000,
       0xC001},
      {"header start above FFFF",
       "999 DATA G.BIN,&H10000,&H10001,&H0\r\n1000 DATA 01,01\r\n",
       {},
       1,
       "Illigal Address\n",
       "",
       0,
       0},
      {"data lines without header or /adr", data, {}, 1, "Address not defined.\n", "", 0, 0},
      {"neither data nor POKE, no /adr",
       "10 PRINT 1\r\n",
       {},
       1,
       "Address not defined.\n",
       "",
       0,
       0},
      {"neither data nor POKE, /adr", "10 PRINT 1\r\n", {0x100}, 0, "", "", 0x100, 0},
      {"data lines win over POKE",
       "10 POKE 50,9\r\n1000 DATA 0102,03\r\n",
       {0x100},
       0,
       "",
       "01 02",
       0x100,
       0},
      {"data lines win over POKE without /adr",
       std::string("10 POKE 50,9\r\n") + withHeader,
       {},
       0,
       "",
       "01 02",
       0xC000,
       0xC001},
      {"POKE loader, /adr the execute address", "10 POKE 50,7,8\r\n", {51}, 0, "", "07 08", 50, 51},
      {"POKE loader without /adr", "10 POKE 50,7,8\r\n", {}, 0, "", "07 08", 50, 0},
      {"POKE loader with only a header line",
       std::string(header) + "10 POKE 50,7\r\n",
       {},
       0,
       "",
       "07",
       50,
       0},
      {"bad data line in a POKE file keeps its message",
       "10 POKE 50,7\r\n20 DATA 01G2,3\r\n",
       {0x100},
       1,
       "20DATA01G2,3Illigal data\n",
       "",
       0,
       0},
      {"bad POKE", "10 POKE 50,300\r\n", {}, 1, "10 POKE 50,300Illigal data\n", "", 0, 0},
  };
  for (const BasicCase &c : cases) {
    TestRun t;
    openInput(t, c.text, c.addresses);
    ASSERT_EQ(readImage(t.run, "basic"), c.status) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
    // A failed read has no contents to compare.
    if (c.status != 0) continue;
    EXPECT_EQ(loadedBytes(t.run), hexBytes(c.bytes)) << c.what;
    // An empty image carries no meaningful start or execute address.
    if (t.run.image.length == 0) continue;
    EXPECT_EQ(t.run.image.start, c.start) << c.what;
    EXPECT_EQ(t.run.image.execute, c.execute) << c.what;
  }
}

TEST(BasicReader, WrittenFilesReadBackWithoutAddresses) {
  Random r{3};
  for (int round = 0; round < 50; ++round) {
    const std::uint32_t length = 1 + r.next(100);
    const std::uint32_t start = r.next(0x10000 - length + 1);
    std::vector<std::uint8_t> bytes(length);
    for (auto &b : bytes)
      b = static_cast<std::uint8_t>(r.next(256));
    TestRun w;
    loadImage(w.run, start, bytes);
    // Even rounds write execute 0, and odd rounds write an address inside the image.
    w.run.image.execute = round % 2 == 0 ? 0 : start + r.next(length);
    openOutput(w, "game.bas");
    ASSERT_EQ(writeConversion(w.run, "basic"), OutputResult::written);
    // The writer's output is released before the file's text is read back.
    w.run.output.reset();

    TestRun t;
    openInput(t, w.platform.fileText("game.bas"));
    // No /adr values are passed, so start and execute must come from the header the writer wrote.
    ASSERT_EQ(readImage(t.run, "basic"), 0);
    EXPECT_EQ(loadedBytes(t.run), bytes);
    EXPECT_EQ(t.run.image.start, start);
    EXPECT_EQ(t.run.image.end, start + length - 1);
    EXPECT_EQ(t.run.image.execute, w.run.image.execute);
  }
}

} // namespace
