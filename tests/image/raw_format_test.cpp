/*
 * Tests the "raw" reader and writer. RawRead puts the given bytes in an in-memory file, adds each
 * value as an /adr address and calls readImage. The reader loads the file at the first address and
 * keeps the second as execute. It cuts the file off at the top of the 64 KiB address space. The
 * writer writes only the loaded length, and what it writes reads back unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "image/raw_format.h"
#include "test_support.h"

namespace {

/// readRawImage on a file of the given bytes with the given "/adr" values.
struct RawRead : TestRun {
  // Stays −1 only if readImage never ran.
  int status = -1;
  RawRead(const std::vector<std::uint8_t> &file, std::vector<std::uint32_t> addresses) {
    platform.files["in.bin"] = file;
    for (std::uint32_t a : addresses)
      run.settings.addresses[run.settings.addressCount++] = a;
    run.input = platform.open("in.bin", OpenMode::readBinary);
    status = readImage(run, "raw");
  }
};

std::vector<std::uint8_t> countingBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(RawImage, LoadsAtTheFirstAddressWithTheSecondAsExecute) {
  const RawRead r(countingBytes(16), {4096, 8192});
  ASSERT_EQ(r.status, 0);
  const MemoryImage &image = r.run.image;
  EXPECT_EQ(image.start, 4096u);
  EXPECT_EQ(image.end, 4111u);
  EXPECT_EQ(image.length, 16u);
  EXPECT_EQ(image.capacity, 16u);
  EXPECT_EQ(image.execute, 8192u); // dispatch clears it later; the reader keeps what was given
  EXPECT_EQ(image.data, countingBytes(16));
  EXPECT_EQ(r.platform.out, "");
}

TEST(RawImage, ImageEndsAtTheTopOfMemory) {
  struct Case {
    std::size_t fileSize;
    std::uint32_t start;
    std::uint32_t length;
  };
  // Bytes beyond 0xFFFF are dropped. 100 bytes at 65500 keep 65536 − 65500 = 36, 2 bytes at 65535
  // keep 1, and 70000 bytes at 0 keep the full 65536.
  for (const Case c : {Case{100, 65500, 36}, Case{36, 65500, 36}, Case{1, 65535, 1},
                       Case{2, 65535, 1}, Case{1, 0, 1}, Case{70000, 0, 65536}}) {
    SCOPED_TRACE(c.start);
    const RawRead r(countingBytes(c.fileSize), {c.start});
    ASSERT_EQ(r.status, 0);
    const MemoryImage &image = r.run.image;
    EXPECT_EQ(image.start, c.start);
    EXPECT_EQ(image.length, c.length);
    EXPECT_EQ(image.capacity, c.length);
    EXPECT_EQ(image.end, c.start + c.length - 1);
    // With only one /adr value, execute stays 0.
    EXPECT_EQ(image.execute, 0u);
    const std::vector<std::uint8_t> expected = countingBytes(c.length);
    EXPECT_EQ(image.data, expected);
    EXPECT_EQ(r.platform.out, "");
  }
}

TEST(RawImage, FailuresPrintTheirMessage) {
  // No address, an address above 65535 and an empty file each produce their own message.
  EXPECT_EQ(RawRead(countingBytes(4), {}).platform.out, "Address not defined.\n");
  EXPECT_EQ(RawRead(countingBytes(4), {65536}).platform.out, "Illigal Address. 65536\n");
  EXPECT_EQ(RawRead(countingBytes(4), {0xFFFFFFFF}).platform.out, "Illigal Address. 4294967295\n");
  EXPECT_EQ(RawRead({}, {0}).platform.out, "Output Buffer Not Allocated.\n");
  for (const RawRead &r :
       {RawRead(countingBytes(4), {}), RawRead(countingBytes(4), {65536}), RawRead({}, {0})}) {
    // Every failure returns 1 and leaves nothing loaded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.run.image.length, 0u);
  }
}

TEST(RawImage, WrittenImageReadsBackByteForByte) {
  // Contains every byte value once, so no value can be lost or altered unnoticed.
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<std::uint8_t>(i);
  const RawRead first(all, {0x4000, 0x4010});
  ASSERT_EQ(first.status, 0);

  TestRun writer;
  writer.run.image = first.run.image;
  writer.run.outputName = "out.bin";
  writer.run.output = writer.platform.open("out.bin", OpenMode::writeBinary);
  ASSERT_EQ(writeConversion(writer.run, "raw"), OutputResult::written);
  EXPECT_EQ(writer.platform.out, "Bin File Created.\n");
  // The writer releases the output once the file is written.
  EXPECT_EQ(writer.run.output, nullptr);
  EXPECT_EQ(writer.platform.files["out.bin"], all);

  const RawRead second(writer.platform.files["out.bin"], {0x4000, 0x4010});
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.run.image.data, first.run.image.data);
  EXPECT_EQ(second.run.image.start, first.run.image.start);
  EXPECT_EQ(second.run.image.end, first.run.image.end);
  EXPECT_EQ(second.run.image.execute, first.run.image.execute);
}

TEST(RawImage, WriterWritesOnlyTheLoadedLength) {
  TestRun t;
  loadImage(t.run, 0x100, {1, 2, 3});
  // A capacity of 8 with length 1 checks that the writer uses the length, not the allocation.
  t.run.image.allocate(8); // a reader may allocate more than it loads
  t.run.image.data[0] = 9;
  t.run.image.length = 1;
  t.run.outputName = "out.bin";
  t.run.output = t.platform.open("out.bin", OpenMode::writeBinary);
  ASSERT_EQ(writeConversion(t.run, "raw"), OutputResult::written);
  EXPECT_EQ(t.platform.files["out.bin"], std::vector<std::uint8_t>{9});
}

} // namespace
