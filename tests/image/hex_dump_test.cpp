/*
 * Tests the "textdump" reader on hex dumps in the styles of xxd, hexdump -C, od and plain "ADDR:
 * bytes" lines. Each dump is placed at the address its first line gives, unless an /adr value
 * moves it. Gaps between lines are filled with zero, and a "*" line repeats the previous line up
 * to the next address. The reader rejects addresses that go backward, odd digit counts and data
 * past &FFFF.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "test_support.h"

namespace {

struct DumpCase {
  const char *what;
  std::string text;
  std::vector<std::uint32_t> addresses;
  std::uint32_t start;
  std::string bytes;
};

TEST(HexDumps, EachStyleReadsWithItsAddress) {
  // Worked cases: in hexdump -C the "*" repeats the 0x10 line until 0x30, so 32 bytes of 0xFF come
  // before 41 42; od counts from 0 and lands at the /adr &8000; the missing &C003 is filled with
  // 00.
  const DumpCase cases[] = {
      {"xxd",
       "00006000: 4865 6c6c 6f20 776f 726c 640a 4865 6c6c  Hello world.Hell\n"
       "00006010: 6f0a                                     o.\n",
       {},
       0x6000,
       "48 65 6c 6c 6f 20 77 6f 72 6c 64 0a 48 65 6c 6c 6f 0a"},
      {"hexdump -C with a repeated line",
       "00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|\n"
       "00000010  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|\n"
       "*\n"
       "00000030  41 42                                             |AB|\n"
       "00000032\n",
       {},
       0,
       "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f" + std::string(32, 'f') +
           std::string(32, 'f') + "41 42"},
      {"od -A x -t x1z, at /adr",
       "000000 3a 5f 20 7c 3e                                   >:_ |><\n"
       "000005\n",
       {0x8000},
       0x8000,
       "3a 5f 20 7c 3e"},
      {"ADDR: bytes with a gap, CR LF",
       "C000: 01 02 03\r\nC004: 05\r\n",
       {},
       0xC000,
       "01 02 03 00 05"},
  };
  for (const DumpCase &c : cases) {
    const std::string &expected = c.bytes;
    TestRun t;
    openInput(t, c.text, c.addresses);
    ASSERT_EQ(readImage(t.run, "textdump"), 0) << c.what << ": " << t.platform.out;
    EXPECT_EQ(loadedBytes(t.run), hexBytes(expected)) << c.what;
    EXPECT_EQ(t.run.image.start, c.start) << c.what;
  }
}

// Each rejected dump returns 1; the console shows the offending line where one is echoed, followed
// by the message.
TEST(HexDumps, RejectsWhatItCannotPlace) {
  const BadInput cases[] = {
      {"address going back", "6000: 01 02\n5000: 03\n", "5000: 03\nIlligal Address\n"},
      {"odd digits", "6000: 01 0\n", "6000: 01 0Illigal data\n"},
      {"past FFFF", "FFFF: 01 02\n", "Buffer over flow.\n"},
  };
  for (const BadInput &c : cases) {
    TestRun t;
    openInput(t, c.text);
    EXPECT_EQ(readImage(t.run, "textdump"), 1) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
  }
}

} // namespace
