/*
 * Tests the BASIC DATA format both ways. The writer puts a header line of name, start, end and
 * execute address, then numbered DATA lines of up to eight hex bytes, each with a checksum. The
 * reader loads such lines at the first /adr value and takes the second value as the execute
 * address. The reader tests also cover skipping the tool's own header, rejecting bad lines with
 * their console messages, missing or too-high load addresses, and running past $FFFF.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/basic_format.h"

namespace {

TEST(BasicWriter, WritesHeaderAndEightBytesPerDataLine) {
  TestRun t;
  loadImage(t.run, 0xC000, hexBytes("00 01 02 03 04 05 06 07 08 09"));
  openOutput(t, "game.bas");
  ASSERT_EQ(writeConversion(t.run, "basic"), OutputResult::written);
  // Each checksum is the byte sum: 0+1+...+7 = 28 = $1C, and 8+9 = 17 = $11.
  EXPECT_EQ(t.platform.fileText("game.bas"),
            crlfLines({"999 DATA GAME.BIN,&HC000,&HC009,&H0", "1000 DATA 0001020304050607,1C",
                       "1001 DATA 0809,11"}));
  EXPECT_EQ(t.platform.out, "BASIC format File Created.\n");
}

TEST(BasicWriter, ChecksumIsTheSumModulo256AndNoPartialLineAtAMultipleOf8) {
  TestRun t;
  loadImage(t.run, 0x40, std::vector<std::uint8_t>(16, 0xFF));
  t.run.image.execute = 0x41;
  openOutput(t, "out\\prog.bas");
  ASSERT_EQ(writeConversion(t.run, "basic"), OutputResult::written);
  // Eight $FF bytes sum to 2040 = $7F8, so the checksum keeps F8. Sixteen bytes make exactly two
  // full lines and no empty third. The directory part of the output name is dropped from the
  // header.
  EXPECT_EQ(t.platform.fileText("out\\prog.bas"),
            crlfLines({"999 DATA PROG.EXE,&H40,&H4F,&H41", "1000 DATA FFFFFFFFFFFFFFFF,F8",
                       "1001 DATA FFFFFFFFFFFFFFFF,F8"}));
}

TEST(BasicReader, ReadsDataLinesAtTheLoadAddress) {
  TestRun t;
  openInput(t,
            "10 DATA 0102,03\r\n"
            "5 REM no data here\r\n"
            "20 data 0909,12\r\n" // small letters: not a data line
            "30 DATA\r\n"         // nothing behind the keyword
            "40 DATA 0A0b,15;comment\r\n"
            "0C, 0C\r\n"      // no DATA: skipped
            "50DATA0D 0e,1B", // last line without a line end
            {0x2000, 0x2001});
  // Only upper-case DATA lines count, and the hex may mix cases: 0A+0b = 21 = $15, and 0D+0e = 27
  // = $1B. Spaces are ignored, text after ';' is skipped, and the last line needs no line end.
  ASSERT_EQ(readImage(t.run, "basic"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(loadedBytes(t.run), hexBytes("01 02 0A 0B 0D 0E"));
  EXPECT_EQ(t.run.image.start, 0x2000u);
  // The end address is start + 6 - 1.
  EXPECT_EQ(t.run.image.end, 0x2005u);
  EXPECT_EQ(t.run.image.execute, 0x2001u);
}

TEST(BasicReader, SkipsTheHeaderLineThisToolWrites) {
  // Recognised by the three ",&H" address fields at its end, whatever the name holds.
  TestRun t;
  openInput(
      t,
      crlfLines({"999 DATA GAME.BIN,&HC000,&HC009,&H0", "999 DATA A,B DATA.BIN,&H0,&HFFFF,&H1",
                 "1000 DATA 0001,01", "999 DATA X.EXE,&hc000,&hc001,&hc000"}),
      {0xC000});
  // The second header has a comma and space in its name and the last uses lower-case &h. All three
  // are skipped, so only 00 01 loads.
  ASSERT_EQ(readImage(t.run, "basic"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(loadedBytes(t.run), hexBytes("00 01"));
}

TEST(BasicReader, RejectsBadFilesWithTheirMessages) {
  // Each console message follows the line as read, with its spaces removed.
  const BadInput cases[] = {
      {"DATA line without comma", "10 DATA 0102\r\n", "10DATA0102\nBAS File Read Error.\n"},
      {"illegal pair, no line end after the token", "10 DATA 01G2,3\r\n",
       "10DATA01G2,3Illigal data\n"},
      {"wrong checksum", "10 DATA 0102,04\r\n", "10DATA0102,04\nSum Error. 4 3 4\n"},
      {"checksum without hex digit", "10 DATA 0102,\r\n", "10DATA0102,\nSum Error. 4 3 0\n"},
      {"checksum too long to match", "10 DATA 0102,1000000000000003\r\n",
       "10DATA0102,1000000000000003\nSum Error. 4 3 ffffffff\n"},
      {"two address fields are no header", "999 DATA GAME.BIN,&HC000,&HC009\r\n",
       "999DATAGAME.BIN,&HC000,&HC009Illigal data\n"},
      {"address field without digits is no header", "999 DATA 00,&H1,&H2,&H\r\n",
       "999DATA00,&H1,&H2,&H\nSum Error. 2 0 0\n"},
  };
  for (const BadInput &c : cases) {
    TestRun t;
    openInput(t, c.text, {0x1000});
    EXPECT_EQ(readImage(t.run, "basic"), 1) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
  }
}

TEST(BasicReader, NeedsAValidLoadAddress) {
  TestRun none;
  openInput(none, "10 DATA 01,01\r\n");
  EXPECT_EQ(readImage(none.run, "basic"), 1);
  EXPECT_EQ(none.platform.out, "Address not defined.\n");

  TestRun high;
  // 65536 lies past the 16-bit address range.
  openInput(high, "10 DATA 01,01\r\n", {65536});
  EXPECT_EQ(readImage(high.run, "basic"), 1);
  EXPECT_EQ(high.platform.out, "Illigal Address\n");
}

TEST(BasicReader, StopsAtTheEndOfTheAddressSpace) {
  TestRun t;
  openInput(t, "10 DATA 0001020304050607,1C\r\n20 DATA 08,08\r\n", {65528});
  // 65528 is $FFF8, so the first line's eight bytes fill $FFF8 to $FFFF. The next line overflows,
  // and the length stays 8.
  EXPECT_EQ(readImage(t.run, "basic"), 1);
  EXPECT_EQ(t.platform.out, "20DATA08,08\nBuffer over flow.\n");
  EXPECT_EQ(t.run.image.length, 8u);
}

} // namespace
