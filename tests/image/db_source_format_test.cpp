/*
 * Tests the "db" conversion. It writes an ORG line, then one line per group of up to four bytes,
 * showing the address, the hex bytes, their characters in quotes and a DB directive. Settings
 * switch between tab-separated listing lines and space-padded lines that put DB first and the
 * listing after ';'. A write that cannot finish must print an error and leave no file.
 */
#include <gtest/gtest.h>

#include "format_test_support.h"
#include "image/db_source_format.h"
#include "writer_test_support.h"

namespace {

TEST(DbSource, ConversionWritesOrgAndListingLines) {
  TestRun t;
  loadImage(t.run, 0x4000, hexBytes("00 41 B1 0D 42"));
  openOutput(t, "out.lst");
  ASSERT_EQ(writeConversion(t.run, "db"), OutputResult::written);
  EXPECT_EQ(t.platform.fileText("out.lst"),
            crlf("ORG\t&H4000\n"
                 "4000: 0041B10D\t\" A\xB1 \"\t\t\tDB\t$00,$41,$B1,$0D\n"
                 "4004: 42\t\"B\"\t\t\tDB\t$42\n"));
  EXPECT_EQ(t.platform.out, "DB format File Created.\n");
}

TEST(DbSource, SpacesAndAddressComments) {
  TestRun t;
  // In addressed mode with tabs off, columns are padded with spaces to fixed widths, and the
  // listing text moves into a ';' comment after the DB directive.
  t.run.settings.sourceMode = SourceMode::addressed;
  t.run.settings.useTabs = false;
  loadImage(t.run, 0x4000, hexBytes("00 41 B1 0D 42"));
  openOutput(t, "out.s");
  ASSERT_EQ(writeConversion(t.run, "db"), OutputResult::written);
  EXPECT_EQ(t.platform.fileText("out.s"),
            crlf("ORG\t&H4000\n" + spaces(10) + "DB      $00,$41,$B1,$0D" + spaces(7) +
                 ";4000: 0041B10D  \" A\xB1 \"" + spaces(10) + "\n" + spaces(10) + "DB      $42" +
                 spaces(19) + ";4004: 42        \"B\"" + spaces(13) + "\n"));
}

TEST(DbSource, ConversionReportsALostWrite) {
  TestRun t;
  // The 10-byte cap is smaller than the ORG line plus any data line, so the write fails part way
  // through.
  t.platform.writeLimit["prog.lst"] = 10;
  t.run.settings.sourceMode = SourceMode::plain;
  loadImage(t.run, 0x4000, hexBytes("00 01 02 03 04 05"));
  openOutput(t, "prog.lst");
  EXPECT_EQ(writeConversion(t.run, "db"), OutputResult::notWritten);
  EXPECT_EQ(t.platform.out, "File Write Error.\n");
  EXPECT_FALSE(t.platform.hasFile("prog.lst"));
}

} // namespace
