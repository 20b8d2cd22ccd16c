/*
 * Tests the Intel HEX reader and writer against GNU objcopy in both directions, and skips every
 * test when objcopy is not on PATH. SetUp gives each test a fresh folder under the working
 * directory, named after the test, and TearDown deletes it. The first test writes an image and has
 * objcopy turn it back into binary. The second has objcopy write the file and the reader load it.
 * The third checks how the reader handles objcopy's start-address records and refuses data above
 * 64 KiB.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/intel_hex_format.h"
#include "platform/real_platform.h"

namespace {

namespace fs = std::filesystem;

/// A scratch folder under the build tree (the tests run there), removed afterwards.
class IntelHexInterop : public ::testing::Test {
protected:
  void SetUp() override {
    // `command -v` exits with a nonzero status when the name is unknown, so a machine without
    // objcopy skips these tests instead of failing them.
    if (std::system("command -v objcopy >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "objcopy is not on PATH";
    // The folder is named after the test, so tests never share files.
    dir_ =
        fs::current_path() /
        ("interop_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes anything left by an earlier run that stopped before TearDown, so old files cannot
    // stand in for new output.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // dir_ stays empty when SetUp skipped before setting it, and then there is nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string path(const char *name) const { return (dir_ / name).string(); }

  static bool objcopy(const std::string &arguments) {
    // objcopy's own output is discarded; only a zero exit status counts as success.
    return std::system(("objcopy " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }

  static std::vector<std::uint8_t> fileBytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    // Reads the whole file; a file that cannot be opened yields an empty vector, which then fails
    // the comparison.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void putBytes(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
};

TEST_F(IntelHexInterop, ObjcopyReadsWhatTheWriterWrites) {
  RealPlatform platform;
  RunParts run(platform);
  const std::vector<std::uint8_t> bytes = patternBytes(3001);
  loadImage(run, 0x4000, bytes);
  run.outputName = path("out.ihx");
  run.output = platform.open(run.outputName, OpenMode::writeText);
  ASSERT_TRUE(run.output);
  ASSERT_EQ(writeConversion(run, "intelhex"), OutputResult::written);

  // objcopy's binary output begins at the lowest loaded address, so it should match the original
  // bytes exactly, with no padding in front.
  ASSERT_TRUE(objcopy("-I ihex -O binary " + path("out.ihx") + " " + path("out.bin")));
  EXPECT_EQ(fileBytes(path("out.bin")), bytes);
}

TEST_F(IntelHexInterop, ReaderReadsWhatObjcopyWrites) {
  const std::vector<std::uint8_t> bytes = patternBytes(3001);
  putBytes(path("in.bin"), bytes);
  // objcopy puts binary input into a .data section at address 0; moving that section makes the
  // records start at 0x4000.
  ASSERT_TRUE(objcopy("-I binary -O ihex --change-section-address .data=0x4000 " + path("in.bin") +
                      " " + path("in.ihx")));

  RealPlatform platform;
  RunParts run(platform);
  run.input = platform.open(path("in.ihx"), OpenMode::readBinary);
  ASSERT_TRUE(run.input);
  ASSERT_EQ(readImage(run, "intelhex"), 0);
  EXPECT_EQ(run.image.start, 0x4000u);
  // end is inclusive: 3001 bytes from 0x4000 end at 0x4000 + 3000.
  EXPECT_EQ(run.image.end, 0x4000u + 3000u);
  EXPECT_EQ(loadedBytes(run), bytes);
}

TEST_F(IntelHexInterop, ObjcopyStartAddressesAndMovedSections) {
  // objcopy writes a start address as a type 03 record (05 beyond 1 MiB), and a base record
  // (02) only for data above 64 KiB; the start moves with --change-addresses.
  const std::vector<std::uint8_t> bytes = patternBytes(100);
  putBytes(path("in.bin"), bytes);
  // execute is the address the test expects after the reader runs, with 0 standing for a start
  // address outside the loaded range.
  const struct {
    const char *options;
    std::uint32_t execute;
  } cases[] = {
      {"--change-addresses 0x4000", 0x4000},
      {"--change-addresses 0x4000 --set-start 0x10", 0x4010},
      {"--change-addresses 0xC000 --set-start 0x63", 0xC063},
      {"--change-addresses 0x4000 --set-start 0xFC010", 0}, // 05, beyond the image
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(objcopy(std::string("-I binary -O ihex ") + c.options + " " + path("in.bin") + " " +
                        path("in.hex")))
        << c.options;
    RealPlatform platform;
    RunParts run(platform);
    run.input = platform.open(path("in.hex"), OpenMode::readBinary);
    ASSERT_TRUE(run.input);
    // The format detector must also recognise objcopy's output.
    ASSERT_EQ(startsWithIntelHexRecord(*run.input), true) << c.options;
    ASSERT_EQ(readImage(run, "intelhex"), 0) << c.options;
    EXPECT_EQ(loadedBytes(run), bytes) << c.options;
    const std::uint32_t start = run.image.start;
    // An execute address outside start..end counts as 0. In the third case, 100 bytes at 0xC000
    // end at 0xC063, so 0xC063 is inside because end is inclusive. In the last case the start is
    // 0xFC010 + 0x4000 = 0x100010, which is outside.
    const bool inside = run.image.execute >= start && run.image.execute <= run.image.end;
    EXPECT_EQ(inside ? run.image.execute : 0, c.execute) << c.options;
  }

  // Data above 64 KiB comes with a base record that is not 0.
  ASSERT_TRUE(objcopy("-I binary -O ihex --change-addresses 0x10000 " + path("in.bin") + " " +
                      path("high.hex")));
  RealPlatform platform;
  RunParts run(platform);
  run.input = platform.open(path("high.hex"), OpenMode::readBinary);
  ASSERT_TRUE(run.input);
  // A nonzero base record makes the reader return 1.
  EXPECT_EQ(readImage(run, "intelhex"), 1);
}

} // namespace
