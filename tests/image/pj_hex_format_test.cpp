/*
 * Tests the PJ HEX writer and reader. Each line holds a four-digit hex address, up to eight data
 * bytes as hex pairs, a colon and a two-digit checksum, which is the byte sum mod 256. The reader
 * accepts lowercase digits and optional separators. Each line must begin where the previous one
 * ended, and the first line's address becomes the image start.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/pj_hex_format.h"

namespace {

TEST(PjHexWriter, WritesAddressEightBytesAndChecksumPerLine) {
  TestRun t;
  loadImage(t.run, 0xC000, hexBytes("00 01 02 03 04 05 06 07 08 09"));
  openOutput(t, "game.hex");
  ASSERT_EQ(writeConversion(t.run, "pjhex"), OutputResult::written);
  // 0+1+…+7 = 28 = 0x1C, and 8+9 = 17 = 0x11; the second line starts 8 bytes later, at C008.
  EXPECT_EQ(t.platform.fileText("game.hex"),
            crlfLines({"C000 0001020304050607:1C", "C008 0809:11"}));
  EXPECT_EQ(t.platform.out, "PJ HEX format File Created.\n");
}

TEST(PjHexWriter, NoPartialLineAtAMultipleOf8) {
  TestRun t;
  loadImage(t.run, 0xFFF0, std::vector<std::uint8_t>(16, 0x80));
  openOutput(t, "game.hex");
  ASSERT_EQ(writeConversion(t.run, "pjhex"), OutputResult::written);
  // 8 × 0x80 = 1024, which is 0 mod 256. The image ends exactly at FFFF without overflowing.
  EXPECT_EQ(t.platform.fileText("game.hex"),
            crlfLines({"FFF0 8080808080808080:00", "FFF8 8080808080808080:00"}));
}

TEST(PjHexReader, ReadsContiguousLinesFromTheFirstLinesAddress) {
  TestRun t;
  // The lines start at C000, C008, C00A and C00C, each continuing where the last stopped. The /adr
  // value 0xC003 becomes execute here, and "012" yields bytes 01 and 02, so the image ends at
  // C00D.
  openInput(t,
            "C000 0001020304050607:1C\r\n"
            "c008:08 09,11\r\n" // small letters, both separators
            "C00A0a0b15\r\n"    // no separators
            "c00c 012:03",      // odd digit count: the last digit is a byte of its own
            {0xC003});
  ASSERT_EQ(readImage(t.run, "pjhex"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(loadedBytes(t.run), hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 01 02"));
  EXPECT_EQ(t.run.image.start, 0xC000u);
  EXPECT_EQ(t.run.image.end, 0xC00Du);
  EXPECT_EQ(t.run.image.execute, 0xC003u);
}

TEST(PjHexReader, SeparatorsAreOptional) {
  // Every form parses as address C000, one data byte 00 and checksum 00.
  for (const char *line : {"C000:00,00", "C0000000", "C000,00:00"}) {
    TestRun t;
    openInput(t, line);
    ASSERT_EQ(readImage(t.run, "pjhex"), 0) << line;
    EXPECT_EQ(loadedBytes(t.run), hexBytes("00")) << line;
    EXPECT_EQ(t.run.image.execute, 0u);
  }
}

TEST(PjHexReader, LineWithoutDataBytesLoadsNothing) {
  // With only an address and a checksum, the line carries no data, and the length stays 0.
  for (const char *line : {"C00000", "C000::00", "C000,:00"}) {
    TestRun t;
    openInput(t, line);
    ASSERT_EQ(readImage(t.run, "pjhex"), 0) << line;
    EXPECT_EQ(t.run.image.length, 0u) << line;
  }
}

TEST(PjHexReader, RejectsBadFilesWithTheirMessages) {
  // Most messages echo the line with its blank removed. The gap message gives the expected and the
  // found address in lowercase hex, and the sum message gives the data digit count, the computed
  // sum and the written sum.
  const BadInput cases[] = {
      {"address not hex", "G000 00:00\r\n", "G00000:00\nIlligal Address\n"},
      {"gap between lines", "C000 0001020304050607:1C\r\nC010 00:00\r\n",
       "C01000:00\nIlligal Address c008 c010\n"},
      {"wrong checksum", "C000 0001020304050607:1D\r\n",
       "C0000001020304050607:1D\nSum Error. 16 1c 1d\n"},
      {"checksum not hex", "C000 00:G0\r\n", "C00000:G0\nIlligal data\n"},
      {"data pair not hex", "C000 00G0:00\r\n", "C00000G0:00\nIlligal data\n"},
      {"too short for address and checksum", "C0\r\n", "C0\nIlligal data\n"},
      {"five characters", "C0000\r\n", "C0000\nIlligal data\n"},
      {"separator leaves no room", "C000:0\r\n", "C000:0\nIlligal data\n"},
      {"one separator cannot close and open the data", "C000:00\r\n", "C000:00\nIlligal data\n"},
      {"past the end of the address space", "FFF8 000102030405060708:24\r\n",
       "FFF8000102030405060708:24\nBuffer over flow.\n"},
  };
  for (const BadInput &c : cases) {
    TestRun t;
    openInput(t, c.text);
    EXPECT_EQ(readImage(t.run, "pjhex"), 1) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
    EXPECT_LE(t.run.image.length, t.run.image.capacity) << c.what;
  }
}

} // namespace
