// Inputs built to exhaust a resource: sizes that overflow 32 bits, ranges at the top of memory,
// nesting up to the limits and images that keep the start of decoding moving.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/input_dispatch.h"
#include "image/bitmap_format.h"
#include "image/intel_hex_format.h"
#include "platform/format.h"
#include "platform/real_platform.h"
#include "run_parts.h"
#include "scratch_directory.h"
#include "symbols/symbol_reader.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

void putLe32(Bytes &bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A 1-bit bitmap header (40-byte information header, black and white palette) for any
/// geometry, followed by the given number of pixel bytes; the file size field claims exactly
/// the rows the geometry needs, computed without overflow.
Bytes bitmapFile(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes) {
  Bytes file(62 + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  const std::uint64_t rows = (std::uint64_t{width} + 31) / 32 * 4 * height;
  putLe32(file, 2, static_cast<std::uint32_t>(std::min<std::uint64_t>(62 + rows, 0xFFFFFFFF)));
  putLe32(file, 10, 62);
  putLe32(file, 14, 40);
  putLe32(file, 18, width);
  putLe32(file, 22, height);
  file[26] = 1;
  file[28] = 1;
  file[58] = file[59] = file[60] = 0xFF;
  return file;
}

int readBitmap(TestRun &t, const Bytes &file, std::uint32_t start) {
  t.platform.files["in.bmp"] = file;
  t.run.settings.addresses[0] = start;
  t.run.settings.addressCount = 1;
  t.run.input = t.platform.open("in.bmp", OpenMode::readBinary);
  const int status = readImage(t.run, "bitmap");
  t.run.input.reset();
  return status;
}

TEST(ResourceBounds, BitmapGeometryBeyondTheAddressSpaceIsRefusedBeforeAllocating) {
  const struct {
    std::uint32_t width, height, start;
    std::string_view out;
  } cases[] = {
      // width x height is 2^32: a 32-bit product would be 0.
      {0x10000, 0x10000, 0,
       "Pixel Size = 65536 x 65536\nColor = 1\nBuffer over flow.(536870912)\n"},
      {0x20000000, 8, 0, "Pixel Size = 536870912 x 8\nColor = 1\nBuffer over flow.(536870912)\n"},
      // The row size of this width does not fit 32 bits.
      {0xFFFFFFFF, 8, 0, "Pixel Size = -1 x 8\nColor = 1\nBuffer over flow.(4294967295)\n"},
      {8, 0x7FFFFFF8, 0, "Pixel Size = 8 x 2147483640\nColor = 1\nBuffer over flow.(2147483640)\n"},
      // The most negative height: 2^31 rows stored top row first.
      {8, 0x80000000, 0,
       "Pixel Size = 8 x -2147483648\nColor = 1\nBuffer over flow.(2147483648)\n"},
      // One byte more than fits below address 65536.
      {0x10000, 8, 1, "Pixel Size = 65536 x 8\nColor = 1\nBuffer over flow.(65537)\n"},
      {8, 0x10000, 0xFFFF, "Pixel Size = 8 x 65536\nColor = 1\nBuffer over flow.(131071)\n"},
  };
  for (const auto &c : cases) {
    TestRun t;
    EXPECT_EQ(readBitmap(t, bitmapFile(c.width, c.height, 8), c.start), 1) << c.out;
    EXPECT_EQ(t.platform.out, c.out);
    EXPECT_EQ(t.run.image.data.size(), 0u) << c.out;
  }
}

TEST(ResourceBounds, BitmapFillingTheWholeAddressSpaceLoads) {
  // 65536 x 8 pixels are 65536 bytes: rows of 8192 bytes, the largest picture there is room for.
  TestRun t;
  Bytes file = bitmapFile(0x10000, 8, 8 * 8192);
  std::fill(file.begin() + 62, file.end(), 0xFF); // every pixel light (index 1)
  file.back() = 0x7F;                             // the top row, stored last: its pixel 65528 dark
  ASSERT_EQ(readBitmap(t, file, 0), 0) << t.platform.out;
  EXPECT_EQ(t.run.image.length, 0x10000u);
  EXPECT_EQ(t.run.image.end, 0xFFFFu);
  EXPECT_EQ(t.run.image.data[0xFFF8], 0x01);
  EXPECT_EQ(std::count(t.run.image.data.begin(), t.run.image.data.end(), 0), 0xFFFF);
}

TEST(ResourceBounds, BitmapRowsClaimedBeyondTheFileAreNotRead) {
  // 1 x 524288 pixels fit the address space, but their 2 MiB of rows are not in the file.
  TestRun t;
  EXPECT_EQ(readBitmap(t, bitmapFile(1, 0x80000, 16), 0), 1);
  EXPECT_EQ(t.platform.out, "Pixel Size = 1 x 524288\nColor = 1\nIlligal bitmap data file.\n");
  EXPECT_EQ(t.run.image.data.size(), 0u);
}

std::string intelRecord(std::uint32_t address, const Bytes &data) {
  std::uint32_t sum = static_cast<std::uint32_t>(data.size()) + (address >> 8) + (address & 0xFF);
  std::string record = formatText(":%02X%04X00", static_cast<unsigned>(data.size()), address);
  for (const std::uint8_t b : data) {
    record += formatText("%02X", b);
    sum += b;
  }
  return record + formatText("%02X\r\n", (256 - sum % 256) % 256);
}

Bytes counting(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

TEST(ResourceBounds, IntelHexRecordsAtTheTopOfMemory) {
  const struct {
    std::string what;
    std::string file;
    int status;
    std::uint32_t start, end;
    std::uint8_t lastByte;
  } cases[] = {
      {"16 bytes ending at FFFF", intelRecord(0xFFF0, counting(16)), 0, 0xFFF0, 0xFFFF, 16},
      {"one byte at FFFF", intelRecord(0xFFFF, counting(1)), 0, 0xFFFF, 0xFFFF, 1},
      {"120 bytes ending at FFFF", intelRecord(0xFF88, counting(120)), 0, 0xFF88, 0xFFFF, 120},
      {"120 bytes from 0 and one at FFFF",
       intelRecord(0, counting(120)) + intelRecord(0xFFFF, counting(1)), 0, 0, 0xFFFF, 1},
      {"120 bytes one past FFFF", intelRecord(0xFF89, counting(120)), 1, 0, 0, 0},
      {"two bytes at FFFF", intelRecord(0xFFFF, counting(2)), 1, 0, 0, 0},
  };
  for (const auto &c : cases) {
    TestRun t;
    t.platform.putFile("in.ihx", c.file + ":00000001FF\r\n");
    t.run.input = t.platform.open("in.ihx", OpenMode::readBinary);
    EXPECT_EQ(readImage(t.run, "intelhex"), c.status) << c.what << "\n" << t.platform.out;
    if (c.status != 0) {
      EXPECT_TRUE(t.platform.out.ends_with("\nIlligal Address\n")) << c.what;
      continue;
    }
    const MemoryImage &image = t.run.image;
    EXPECT_EQ(image.start, c.start) << c.what;
    EXPECT_EQ(image.end, c.end) << c.what;
    EXPECT_EQ(image.length, c.end - c.start + 1) << c.what;
    EXPECT_EQ(image.data[image.length - 1], c.lastByte) << c.what;
  }
}

TEST(ResourceBounds, IntelHexWholeAddressSpaceConvertsBack) {
  // 65536 bytes in 16-byte records: the conversion to raw binary gives them all back.
  std::string file;
  Bytes expected(0x10000);
  for (std::uint32_t address = 0; address < 0x10000; address += 16) {
    Bytes data(16);
    for (std::uint32_t i = 0; i < 16; ++i)
      data[i] = expected[address + i] = static_cast<std::uint8_t>((address >> 4) + i);
    file += intelRecord(address, data);
  }
  MemoryPlatform platform;
  platform.putFile("all.ihx", file + ":00000001FF\r\n");
  EXPECT_EQ(runTool({"sc61860dis", "all.ihx", "/b"}, platform), ExitStatus::success)
      << platform.out;
  EXPECT_EQ(platform.files["all.bin"], expected);
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(ResourceBounds, IncludeNestingOnRealFilesClosesEveryFile) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
  const std::string chain = "INCLUDE(inc1.h)\n";
  const struct {
    std::string what;
    int links; // inc1.h includes inc2.h ... up to inc<links>.h, which defines DEEP
    bool selfInclude;
    int result;
  } cases[] = {
      {"255 nested includes", 255, false, 1},
      {"256 nested includes", 256, false, 18},
      {"self-including symbol file", 0, true, 18},
  };
  for (const auto &c : cases) {
    ScratchDirectory dir;
    dir.write("symbol.h", c.selfInclude ? "X EQU 1\nINCLUDE(symbol.h)\n" : chain);
    for (int i = 1; i <= c.links; ++i) {
      const std::string next =
          i == c.links ? "DEEP EQU $1234\n" : formatText("INCLUDE(inc%d.h)\n", i + 1);
      dir.write(formatText("inc%d.h", i), next);
    }
    const WorkingDirectory cd(dir.path());
    testing::internal::CaptureStdout(); // the real platform prints there
    const std::size_t before = openDescriptors();
    RealPlatform platform;
    auto run = std::make_unique<RunParts>(platform);
    const auto begin = Clock::now();
    EXPECT_EQ(readSymbolFile(platform, run->labels, run->areas, run->symbolReader), c.result)
        << c.what;
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5)) << c.what;
    EXPECT_EQ(openDescriptors(), before) << c.what;
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    if (c.result == 18) {
      EXPECT_NE(console.find("\nCould Not Nest Include.\nERROR CODE:018 "), std::string::npos)
          << c.what;
    }
    if (c.result == 1) {
      const std::size_t deep = run->labels.firstWithName("DEEP");
      ASSERT_NE(deep, LabelTable::npos) << c.what;
      EXPECT_EQ(run->labels.entries()[deep].value, 0x1234u) << c.what;
    }
  }
}

/// Two RTN bytes, then a chain of JRM instructions, each jumping to the one below it: with
/// "/s" every analysis pass finds a target two bytes below the last.
Bytes jrmChain(int jumps, std::size_t size) {
  Bytes image{0x37, 0x37};
  for (int i = 0; i < jumps; ++i) {
    image.push_back(0x2D); // JRM: address + 1 - 3
    image.push_back(0x03);
  }
  image.resize(std::max(size, image.size()), 0x37);
  return image;
}

std::string passLines(int analysisPasses, int warnedAfter) {
  std::string lines;
  for (int pass = 1; pass <= analysisPasses; ++pass) {
    lines += formatText(" PASS %d END \n", pass);
    if (pass == warnedAfter)
      lines += formatText("Warning: Start of code not fixed after %d passes.\n", pass);
  }
  return lines + formatText(" PASS %d END\nDISASSEMBLY COMPLETE\n", analysisPasses + 1);
}

TEST(ResourceBounds, AnalysisPassesStopAfterAHundred) {
  const struct {
    int jumps;
    std::string console;
    std::string_view firstLine;
  } cases[] = {
      // 99 moves, a pass that finds nothing lower, a pass with labels, the output pass; the
      // output decodes from the image start.
      {99, passLines(101, 0), "4000: 37\t\"7\"\t4\t\tRTN"},
      // Still moving after pass 100: one pass with labels from there and output from there
      // too, so the two bytes below it are data.
      {101, passLines(101, 100), "4000: 3737\t\"77\"\t\t\tDB\t$37,$37"},
  };
  for (const auto &c : cases) {
    MemoryPlatform platform;
    const Bytes image = jrmChain(c.jumps, 0);
    platform.files["p.bin"] = image;
    const std::string execute = formatText("$%X", 0x4000 + 2 * c.jumps);
    EXPECT_EQ(runTool({"sc61860dis", "p.bin", "/adr", "$4000", execute, "/s"}, platform),
              ExitStatus::success);
    EXPECT_EQ(platform.out,
              std::string(bannerTitle) + bannerRevision + "\nInput : p.bin \n" + c.console);
    const std::string listing = platform.fileText("p.lst");
    EXPECT_NE(listing.find(std::string("\r\n") + std::string(c.firstLine)), std::string::npos)
        << c.jumps;
    EXPECT_TRUE(listing.ends_with(formatText(" EXECUTE ADDRESS = %04Xh\r\n", 0x4000 + 2 * c.jumps)))
        << c.jumps;
  }
}

TEST(ResourceBounds, MovingStartOverTheWholeAddressSpaceFinishesQuickly) {
  // The chain sits at the bottom of a 64 KiB image, so every pass decodes nearly all of it.
  MemoryPlatform platform;
  platform.files["p.bin"] = jrmChain(300, 0x10000);
  const auto begin = Clock::now();
  EXPECT_EQ(runTool({"sc61860dis", "p.bin", "/adr", "0", "$258", "/s"}, platform),
            ExitStatus::success);
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(20));
  EXPECT_NE(platform.out.find("Warning: Start of code not fixed after 100 passes.\n"),
            std::string::npos);
  EXPECT_TRUE(platform.out.ends_with(" PASS 102 END\nDISASSEMBLY COMPLETE\n")) << platform.out;
  const std::string listing = platform.fileText("p.lst");
  EXPECT_TRUE(listing.ends_with(" START ADDRESS   = 0000h\r\n END ADDRESS     = FFFFh\r\n"
                                " EXECUTE ADDRESS = 0258h\r\n"));
}

} // namespace
