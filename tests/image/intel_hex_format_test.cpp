/*
 * Tests the Intel HEX writer and reader. The writer emits data records of up to 16 bytes and an
 * end record. The reader reads the file twice with a rewind in between: the first pass finds the
 * span from the lowest to the highest record, and the second stores the bytes. ChangingStream
 * swaps its text on that rewind, so tests can make the second pass disagree with the first, or
 * make the rewind fail. Other tests cover base and start address records, checksum messages, and
 * telling Intel HEX from PJ HEX by the first token.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/intel_hex_format.h"

namespace {

TEST(IntelHexWriter, WritesDataRecordsAndTheEndRecord) {
  TestRun t;
  loadImage(t.run, 0x0030, hexBytes("02 33 7A"));
  openOutput(t, "game.ihx");
  ASSERT_EQ(writeConversion(t.run, "intelhex"), OutputResult::written);
  // The checksum is the two's complement of the byte sum: 03+00+30+00+02+33+7A = E2, and 100-E2 =
  // 1E.
  EXPECT_EQ(t.platform.fileText("game.ihx"), crlfLines({":0300300002337A1E", ":00000001FF"}));
  EXPECT_EQ(t.platform.out, "INTEL HEX format File Created.\n");
}

// 17 bytes give one full 16-byte record at &1000 and a 1-byte record at &1010.
TEST(IntelHexWriter, SixteenBytesPerRecordAndTheRestInTheLast) {
  TestRun t;
  std::vector<std::uint8_t> bytes(17);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  loadImage(t.run, 0x1000, bytes);
  openOutput(t, "game.ihx");
  ASSERT_EQ(writeConversion(t.run, "intelhex"), OutputResult::written);
  EXPECT_EQ(
      t.platform.fileText("game.ihx"),
      crlfLines({":10100000000102030405060708090A0B0C0D0E0F68", ":0110100010CF", ":00000001FF"}));
}

TEST(IntelHexReader, ReadsRecordsUpToTheEndRecord) {
  TestRun t;
  openInput(t, ":0300300002337A1E\r\n:00000001FF\r\nanything after the end\r\n", {0x31});
  ASSERT_EQ(readImage(t.run, "intelhex"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(loadedBytes(t.run), hexBytes("02 33 7A"));
  EXPECT_EQ(t.run.image.start, 0x30u);
  EXPECT_EQ(t.run.image.end, 0x32u);
  EXPECT_EQ(t.run.image.execute, 0x31u);
}

// The span runs from &1000 to &1011, 18 bytes, whatever the record order; &1004 to &100F are zero,
// the later record overwrites &1002 with EE, and the empty record at &2000 does not widen the
// span.
TEST(IntelHexReader, SpansFromLowestToHighestRecordWithGapsZeroAndLaterRecordsWinning) {
  TestRun t;
  openInput(t,
            ":02101000AABB79\n"     // 1010-1011, given first
            ":041000001122334442\n" // 1000-1003
            ":01100200ee ff\n"      // small letters; overwrites 1002
            ":00200000E0\n",        // no bytes: covers nothing
            {});
  ASSERT_EQ(readImage(t.run, "intelhex"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(t.run.image.start, 0x1000u);
  EXPECT_EQ(t.run.image.end, 0x1011u);
  EXPECT_EQ(t.run.image.length, 18u);
  EXPECT_EQ(loadedBytes(t.run), hexBytes("11 22 EE 44 00000000 00000000 00000000 AA BB"));
}

// An end record alone, an empty file and a zero-length data record each give an image with no
// length and no allocated data.
TEST(IntelHexReader, NoDataRecordIsAnEmptyImage) {
  for (const char *text : {":00000001FF\r\n", "", ":00123400BA\r\n"}) {
    TestRun t;
    openInput(t, text);
    ASSERT_EQ(readImage(t.run, "intelhex"), 0) << text;
    EXPECT_EQ(t.platform.out, "");
    EXPECT_EQ(t.run.image.length, 0u);
    EXPECT_EQ(t.run.image.capacity, 0u);
    EXPECT_TRUE(t.run.image.data.empty());
  }
}

// A line that does not start with ':' fails with no message. A "Sum Error" shows the count, the
// computed checksum and the one read: 04+00+00+05+00+00+40+08 = 51 gives AF against AE. When the
// failing token runs into the line end, the message follows the echoed line with no newline. The
// span past &FFFF is reported after the end record is echoed.
TEST(IntelHexReader, RejectsBadFilesWithTheirMessages) {
  const BadInput cases[] = {
      {"line without colon", "; a comment\r\n:0300300002337A1E\r\n", ""},
      {"count not hex", ":G0003000\r\n", ":G0003000\nIlligal data\n"},
      {"type not hex", ":030030G002337A1E\r\n", ":030030G002337A1E\nIlligal type\n"},
      {"address not hex", ":03G0300002337A1E\r\n", ":03G0300002337A1E\nIlligal address\n"},
      {"record type above 05", ":0300300002337A1E\r\n:020000060000F8\r\n:00000001FF\r\n",
       ":020000060000F8\nIlligal Type = 06\n"},
      {"linear base not 0", ":020000040001F9\r\n:0300300002337A1E\r\n",
       ":020000040001F9\nIlligal Address\n"},
      {"segment base not 0", ":0300300002337A1E\r\n:020000021000EC\r\n",
       ":020000021000EC\nIlligal Address\n"},
      {"base record with the wrong count", ":03000004000000F9\r\n",
       ":03000004000000F9Illigal data\n"},
      {"start record with the wrong count", ":020000050000F9\r\n", ":020000050000F9Illigal data\n"},
      {"start record not hex", ":04000005000040G8AF\r\n", ":04000005000040G8AFIlligal data\n"},
      {"start record checksum", ":0400000500004008AE\r\n",
       ":0400000500004008AE\nSum Error. 4 af ae\n"},
      {"base record checksum", ":020000040000FB\r\n", ":020000040000FB\nSum Error. 2 fa fb\n"},
      {"record past FFFF", ":02FFFF000102FD\r\n:00000001FF\r\n", ":00000001FF\nIlligal Address\n"},
      {"data pair not hex, no line end after the token", ":0300300002G37A1E\r\n",
       ":0300300002G37A1EIlligal data\n"},
      {"checksum missing", ":0300300002337A\r\n", ":0300300002337AIlligal data\n"},
      {"wrong checksum", ":0300300002337A1F\r\n", ":0300300002337A1F\nSum Error. 3 1e 1f\n"},
  };
  for (const BadInput &c : cases) {
    TestRun t;
    openInput(t, c.text);
    EXPECT_EQ(readImage(t.run, "intelhex"), 1) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
  }
}

TEST(IntelHexReader, BaseAndStartAddressRecords) {
  struct Case {
    const char *what;
    const char *text;
    std::vector<std::uint32_t> addresses;
    std::uint32_t execute;
  };
  const char *data = ":0300300002337A1E\r\n";
  // A segment start of 0002:0011 gives 2*16 + 0x11 = 0x31, and an /adr value takes the place of
  // any start record.
  const Case cases[] = {
      {"linear base 0", ":020000040000FA\r\n", {}, 0},
      {"segment base 0", ":020000020000FC\r\n", {}, 0},
      {"segment start: segment x 16 + offset", ":0400000300020011E6\r\n", {}, 0x31},
      {"linear start", ":0400000500000032C5\r\n", {}, 0x32},
      {"the last start record wins", ":0400000500000032C5\r\n:0400000500000031C6\r\n", {}, 0x31},
      {"/adr before the start record", ":0400000500000032C5\r\n", {0x30}, 0x30},
      {"small letters", ":0400000500000032c5\r\n", {}, 0x32},
  };
  for (const Case &c : cases) {
    // Each record is tried both before the data with an end record and after the data with no end
    // record, so neither its position nor the end record changes the result.
    for (const bool recordFirst : {true, false}) {
      TestRun t;
      const std::string text =
          recordFirst ? std::string(c.text) + data + ":00000001FF\r\n" : std::string(data) + c.text;
      openInput(t, text, c.addresses);
      ASSERT_EQ(readImage(t.run, "intelhex"), 0) << c.what;
      EXPECT_EQ(t.platform.out, "") << c.what;
      EXPECT_EQ(loadedBytes(t.run), hexBytes("02 33 7A")) << c.what;
      EXPECT_EQ(t.run.image.start, 0x30u) << c.what;
      EXPECT_EQ(t.run.image.execute, c.execute) << c.what;
    }
  }
}

// After the end record, even a non-zero base record is not an error, and the start record is
// ignored, so the execute address stays 0.
TEST(IntelHexReader, RecordsAfterTheEndRecordAreNotRead) {
  TestRun t;
  openInput(t, ":0300300002337A1E\r\n:00000001FF\r\n:020000040001F9\r\n:0400000500000032C5\r\n");
  ASSERT_EQ(readImage(t.run, "intelhex"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(t.run.image.execute, 0u);
}

// Only a first token beginning with ':' counts, even after blank lines and whitespace; the stream
// must be back at position 0 afterwards so the chosen reader starts at the beginning.
TEST(IntelHexReader, FirstTokenTellsIntelHexFromPjHex) {
  const struct {
    const char *text;
    bool intelHex;
  } cases[] = {
      {":0300300002337A1E\r\n", true},
      {"\r\n\r\n  \t:00000001FF\r\n", true},
      {"4000 0001020304050607:1C\r\n", false},
      {"#title: x\r\n:00000001FF\r\n", false},
      {"", false},
  };
  for (const auto &c : cases) {
    TestRun t;
    openInput(t, c.text);
    EXPECT_EQ(startsWithIntelHexRecord(*t.run.input), c.intelHex) << c.text;
    EXPECT_EQ(t.run.input->tell(), 0) << c.text;
  }
}

/// A stream whose content is replaced when it is rewound: a file that changes between passes.
class ChangingStream final : public ByteStream {
public:
  // Every successful seek replaces the text with the second one and restarts from its first byte;
  // with seekWorks false, seek fails and the text is kept.
  ChangingStream(std::string first, std::string second, bool seekWorks = true)
      : ByteStream(OpenMode::readBinary), text_(std::move(first)), next_(std::move(second)),
        seekWorks_(seekWorks) {}
  int getByte() override {
    // Returns each byte as 0 to 255 and -1 at the end.
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1;
  }
  // Block reads and writes move nothing; only getByte serves data.
  std::size_t read(void *, std::size_t) override { return 0; }
  bool seek(std::int64_t, SeekFrom) override {
    if (!seekWorks_) return false;
    text_ = next_;
    pos_ = 0;
    return true;
  }
  std::int64_t tell() override { return static_cast<std::int64_t>(pos_); }
  bool close() override { return true; }

protected:
  std::size_t writeBytes(const void *, std::size_t) override { return 0; }

private:
  std::string text_;
  std::string next_;
  bool seekWorks_;
  std::size_t pos_ = 0;
};

TEST(IntelHexReader, ReportsAFailedRewind) {
  TestRun t;
  t.run.input = std::make_unique<ChangingStream>(":0300300002337A1E\n", "", false);
  // The reader must rewind after its first pass, and a failed seek ends the read with result 1.
  EXPECT_EQ(readImage(t.run, "intelhex"), 1);
  EXPECT_EQ(t.platform.out, "File seek error.\n");
}

// The first pass covers &30 to &32; each second text reaches one byte past that span in one
// direction or another. The read must fail on the echoed line without growing the buffer past what
// the first pass gave it.
TEST(IntelHexReader, NeverStoresOutsideTheRangeOfTheFirstPass) {
  const std::string first = ":0300300002337A1E\n";
  const char *changed[] = {
      ":0400300002337A7BA2\n", // one byte more
      ":03002F0002337A1F\n",   // one address lower
      ":03FFF00002337A5F\n",   // far above
  };
  for (const char *second : changed) {
    TestRun t;
    t.run.input = std::make_unique<ChangingStream>(first, second);
    EXPECT_EQ(readImage(t.run, "intelhex"), 1) << second;
    EXPECT_EQ(t.platform.out, std::string(second, std::strlen(second) - 1) + "\nIlligal Address\n");
    EXPECT_EQ(t.run.image.capacity, 4u);
  }
}

} // namespace
