/*
 * Writes images in each text format (PBF, BASIC, PJ HEX, Intel HEX) and reads them back. The
 * formats table pairs each writer with its reader and with a function giving the /adr values that
 * reader needs; PBF gets none, BASIC gets start and execute, and the two hex formats get the
 * execute address only. Images whose sizes and starts sit on both sides of several boundaries,
 * random file names and a capped output are each run through every format that applies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/basic_format.h"
#include "image/intel_hex_format.h"
#include "image/pbf_format.h"
#include "image/pj_hex_format.h"

namespace {

/// One text format: its writer, its reader, and the "/adr" values its reader needs to give back
/// the image's start and execute address.
struct TextFormat {
  const char *name;
  const char *outputName;
  std::string_view write;
  std::string_view read;
  // Returns what the reader is given as /adr values, built from the image that was written.
  std::vector<std::uint32_t> (*addresses)(const MemoryImage &);
};

std::vector<std::uint32_t> none(const MemoryImage &) {
  return {};
}
std::vector<std::uint32_t> loadAndExecute(const MemoryImage &image) {
  return {image.start, image.execute};
}
std::vector<std::uint32_t> executeOnly(const MemoryImage &image) {
  return {image.execute};
}

const TextFormat formats[] = {
    {"PBF", "game.pbf", "pbf", "pbf", none},
    {"BASIC", "game.bas", "basic", "basic", loadAndExecute},
    {"PJ HEX", "game.hex", "pjhex", "pjhex", executeOnly},
    {"Intel HEX", "game.ihx", "intelhex", "intelhex", executeOnly},
};

TEST(FormatRoundTrip, EveryTextFormatGivesBackTheSameImage) {
  struct Shape {
    std::uint32_t length;
    std::uint32_t start;
  };
  // The lengths 7, 8, 9 and 119, 120, 121 sit on both sides of 8 and 120; &FFF7 + 9 and &FF88 +
  // 120 both end exactly at &FFFF, and 65536 bytes from 0 fill the whole address space.
  const Shape shapes[] = {{1, 0xC000},   {7, 0x0000},   {8, 0x1234},   {9, 0xFFF7},
                          {119, 0x4000}, {120, 0xFF88}, {121, 0x0101}, {65536, 0}};
  for (const TextFormat &format : formats) {
    for (const Shape &shape : shapes) {
      SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(shape.length) + " bytes");
      TestRun writer;
      const std::vector<std::uint8_t> bytes = patternBytes(shape.length);
      loadImage(writer.run, shape.start, bytes);
      // The execute address sits in the middle of the image, so it differs from the start whenever
      // the image is longer than one byte.
      writer.run.image.execute = shape.start + shape.length / 2;
      openOutput(writer, format.outputName);
      ASSERT_EQ(writeConversion(writer.run, format.write), OutputResult::written);

      TestRun reader;
      openInput(reader, writer.platform.fileText(format.outputName),
                format.addresses(writer.run.image));
      ASSERT_EQ(readImage(reader.run, format.read), 0) << reader.platform.out;
      // A successful read prints nothing, so any warning fails the test.
      EXPECT_EQ(reader.platform.out, "");
      EXPECT_EQ(reader.run.image.start, shape.start);
      EXPECT_EQ(reader.run.image.end, shape.start + shape.length - 1);
      EXPECT_EQ(reader.run.image.execute, writer.run.image.execute);
      EXPECT_EQ(loadedBytes(reader.run), bytes);
    }
  }
}

// Whatever the source is called, the PBF and BASIC files written from it read back: their
// header names hold no separator of the reader and fit its line length.
TEST(FormatRoundTrip, PbfAndBasicReadBackWhateverTheSourceName) {
  // The names mix letters and digits with path separators, quotes, commas, tabs, CR, LF, 0x1A and
  // a byte above 0x7F.
  const std::string alphabet = std::string("aZ09._-/\\ \t,';\r\n\x1a\"&$:\xE4");
  std::uint32_t x = 0x9E3779B9;
  // A linear congruential generator with a fixed seed keeps every round the same from run to run;
  // the top 24 bits are taken modulo bound.
  const auto next = [&x](std::uint32_t bound) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % bound;
  };
  const std::size_t lengths[] = {1, 2, 8, 40, 200, 235, 236, 240, 251, 255};
  for (const TextFormat &format : formats) {
    if (std::string_view(format.name) != "PBF" && std::string_view(format.name) != "BASIC")
      continue;
    const std::string extension = std::string_view(format.name) == "PBF" ? ".pbf" : ".bas";
    for (int round = 0; round < 200; ++round) {
      std::string name;
      const std::size_t length = lengths[round % std::size(lengths)];
      while (name.size() < length)
        name += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
      SCOPED_TRACE(std::string(format.name) + ", name " + testing::PrintToString(name));
      TestRun writer;
      const std::uint32_t start = next(0x10000);
      const std::vector<std::uint8_t> bytes =
          patternBytes(1 + next(std::min(0x1000u, 0x10000 - start)));
      loadImage(writer.run, start, bytes);
      // One round in three uses execute address 0, and the others pick an address inside the
      // image.
      writer.run.image.execute = round % 3 == 0 ? 0 : start + next(writer.run.image.length);
      openOutput(writer, name + extension);
      ASSERT_EQ(writeConversion(writer.run, format.write), OutputResult::written);

      TestRun reader;
      openInput(reader, writer.platform.fileText(name + extension),
                format.addresses(writer.run.image));
      ASSERT_EQ(readImage(reader.run, format.read), 0) << reader.platform.out;
      EXPECT_EQ(reader.platform.out, "");
      EXPECT_EQ(reader.run.image.start, start);
      EXPECT_EQ(reader.run.image.execute, writer.run.image.execute);
      EXPECT_EQ(loadedBytes(reader.run), bytes);
    }
  }
}

TEST(FormatRoundTrip, WritersReportALostWriteInsteadOfSuccess) {
  for (const TextFormat &format : formats) {
    SCOPED_TRACE(format.name);
    TestRun t;
    loadImage(t.run, 0x1000, patternBytes(100));
    // A 20-byte cap is far below the text of 100 bytes in any format, so every writer must report
    // the failure and remove its file.
    t.platform.writeLimit[format.outputName] = 20;
    openOutput(t, format.outputName);
    EXPECT_EQ(writeConversion(t.run, format.write), OutputResult::notWritten);
    EXPECT_EQ(t.platform.out, "File Write Error.\n");
    EXPECT_FALSE(t.platform.hasFile(format.outputName));
  }
}

} // namespace
