/*
 * Tests the "textdump" reader through `readImage`: hex digit pairs from each token, loaded at the
 * first given address with the second as the execute address. Rejected files return 1 and print
 * their console messages.
 */
#include <gtest/gtest.h>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/text_dump_format.h"

namespace {

TEST(TextDumpReader, ReadsDigitPairsOfEveryTokenInFileOrder) {
  TestRun t;
  // The tab is squeezed and the quote ends a token, so "123" and "45" are separate tokens. That
  // gives 13 bytes.
  openInput(t, "01 02 03\r\n0a0B0c\r\n\r\n0102;0304\n123\t'45", {0x8000, 0x8001});
  ASSERT_EQ(readImage(t.run, "textdump"), 0);
  EXPECT_EQ(t.platform.out, "");
  // Pairing starts afresh in every token, so "123" ends with the one-digit byte 3.
  EXPECT_EQ(loadedBytes(t.run), hexBytes("01 02 03 0A 0B 0C 01 02 03 04 12 03 45"));
  EXPECT_EQ(t.run.image.start, 0x8000u);
  // `end` is the last loaded address: 0x8000 + 13 − 1.
  EXPECT_EQ(t.run.image.end, 0x800Cu);
  EXPECT_EQ(t.run.image.execute, 0x8001u);
}

TEST(TextDumpReader, FileWithoutDigitsLoadsNothing) {
  TestRun t;
  // Blank lines are no error: the result is 0 with nothing loaded.
  openInput(t, " \r\n\t\r\n", {0});
  ASSERT_EQ(readImage(t.run, "textdump"), 0);
  EXPECT_EQ(t.run.image.length, 0u);
}

TEST(TextDumpReader, RejectsBadFilesWithTheirMessages) {
  struct Case {
    BadInput input;
    std::vector<std::uint32_t> addresses;
  };
  // An address of 65535 leaves room for one byte only, so the second line overflows. The messages
  // are checked exactly as printed, spelling included.
  const Case cases[] = {
      {{"no load address", "00\r\n", "Address not defined.\n"}, {}},
      {{"load address above FFFF", "00\r\n", "Illigal Address. 65536\n"}, {65536}},
      {{"semicolon is no comment, no line end after the token", "00;note\r\n",
        "noteIlligal data\n"},
       {0}},
      {{"past the end of the address space", "01\r\n0203\r\n", "0203\nBuffer over flow.\n"},
       {65535}},
  };
  for (const Case &c : cases) {
    TestRun t;
    openInput(t, c.input.text, c.addresses);
    EXPECT_EQ(readImage(t.run, "textdump"), 1) << c.input.what;
    EXPECT_EQ(t.platform.out, c.input.console) << c.input.what;
  }
}

} // namespace
