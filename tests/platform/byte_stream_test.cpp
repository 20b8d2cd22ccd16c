// Writing streams collect their bytes in a block of their own: text, raw bytes and lines placed
// straight into the block must reach the file in order and translated once, also across block
// boundaries, and a lost write must show where a full stdio buffer would show it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory_platform.h"

namespace {

std::string crlfOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(WriteBlock, TextRawAndReservedBytesArriveInOrderAcrossBlocks) {
  MemoryPlatform platform;
  auto stream = platform.open("out.txt", OpenMode::writeText);
  ASSERT_TRUE(stream);
  std::string expected;
  // A line end whose CR is the last byte of the first block and whose LF opens the second.
  const std::string first(writeBlockSize - 1, 'a');
  stream->writeText(first + "\n");
  expected += crlfOf(first + "\n");
  for (int i = 0; expected.size() < 3 * writeBlockSize; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    switch (i % 3) {
    case 0:
      stream->writeText(line + "more\n");
      expected += crlfOf(line + "more\n");
      break;
    case 1:
      EXPECT_EQ(stream->writeRaw("raw\n", 4), 4u);
      expected += "raw\n";
      break;
    default: {
      char *room = stream->reserveWrite(64);
      ASSERT_NE(room, nullptr);
      std::memcpy(room, line.data(), line.size());
      stream->commitWrite(line.size());
      expected += line;
    }
    }
  }
  // More than a block at once goes straight out behind what is collected.
  const std::string big(2 * writeBlockSize + 5, 'b');
  EXPECT_EQ(stream->writeRaw(big.data(), big.size()), big.size());
  expected += big;
  EXPECT_EQ(stream->reserveWrite(writeBlockSize + 1), nullptr);
  EXPECT_TRUE(stream->close());
  EXPECT_EQ(platform.fileText("out.txt"), expected);
}

TEST(WriteBlock, LostWriteShowsWhenTheFullBlockIsHandedOn) {
  MemoryPlatform platform;
  platform.writeLimit["out.bin"] = 100;
  auto stream = platform.open("out.bin", OpenMode::writeBinary);
  ASSERT_TRUE(stream);
  const std::string piece(258, 'x');
  std::size_t written = 0;
  std::size_t taken = piece.size();
  while (taken == piece.size()) {
    taken = stream->writeRaw(piece.data(), piece.size());
    written += taken;
  }
  // The short call is the one that found the block full: it took what still fit.
  EXPECT_EQ(written, writeBlockSize);
  EXPECT_TRUE(stream->writeFailed());
  EXPECT_FALSE(stream->close());
  // An output that lost bytes never takes its name.
  EXPECT_FALSE(platform.hasFile("out.bin"));
}

TEST(WriteBlock, AnOutputReplacesItsFileOnlyWhenClosedComplete) {
  MemoryPlatform platform;
  platform.putFile("out.txt", "old");
  {
    auto unfinished = platform.open("out.txt", OpenMode::writeText);
    ASSERT_TRUE(unfinished);
    EXPECT_TRUE(unfinished->writeText("new\n"));
    EXPECT_EQ(platform.fileText("out.txt"), "old");
  } // destroyed without a close: dropped
  EXPECT_EQ(platform.fileText("out.txt"), "old");
  platform.writeLimit["out.txt"] = 2;
  auto lost = platform.open("out.txt", OpenMode::writeText);
  lost->writeText("new\n");
  EXPECT_FALSE(lost->close());
  EXPECT_EQ(platform.fileText("out.txt"), "old");
  platform.writeLimit.clear();
  auto complete = platform.open("out.txt", OpenMode::writeText);
  complete->writeText("new\n");
  EXPECT_TRUE(complete->close());
  EXPECT_EQ(platform.fileText("out.txt"), "new\r\n");
}

} // namespace
