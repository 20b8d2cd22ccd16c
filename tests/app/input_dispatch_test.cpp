/*
 * Tests how the input file name steers a run: which reader its extension picks, what the output is
 * called, and what a load or a whole run prints and returns. Load runs only loadImage against a
 * MemoryPlatform, so a test can check the image bounds and that nothing has been written yet.
 * ConversionRun starts from a five-byte prog.dat and drives the full runTool entry, which shows
 * exit statuses and file cleanup. Every test builds its own platform, so no state carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/input_dispatch.h"
#include "platform/output_file.h"
#include "test_support.h"

namespace {

// Whole runs through runTool print this banner first, before the "Input :" line.
constexpr const char *banner = "SC61860 DISASSEMBLER Rev 0.15a\n";

// An empty conversion means none was asked for. kind is the reader name that formatForSource
// should return, and output is the name that outputNameFor should build.
struct NamingCase {
  std::string source;
  std::string_view conversion;
  SourceMode mode;
  std::string_view kind;
  std::string output;
};

// Only the last "." after the last "/" counts, and the match ignores case. So "prog.bin.txt" reads
// as a text dump and gives "prog.bin.lst", and "dir.v2/.hex" reads as PJ HEX and gives
// "dir.v2/.bin".
TEST(InputDispatch, InputFormatAndOutputNameFollowTheExtension) {
  constexpr SourceMode lst = SourceMode::listing;
  const std::vector<NamingCase> cases = {
      {"prog.pbf", "", lst, "pbf", "prog.lst"},
      {"prog.PbF", "", lst, "pbf", "prog.lst"},
      {"prog.bas", "raw", lst, "basic", "prog.bin"},
      {"prog.hex", "", lst, "pjhex", "prog.lst"},
      {"prog.Dmp", "", lst, "pjhex", "prog.lst"},
      {"prog.bin", "", lst, "raw", "prog.lst"},
      {"prog.xyz", "", lst, "raw", "prog.lst"},
      {"prog.lst", "", lst, "raw", "prog.lst"},
      {"prog.", "", lst, "raw", "prog.lst"},
      {"prog.txt", "", lst, "textdump", "prog.lst"},
      {"prog.BMP", "", lst, "bitmap", "prog.lst"},
      {"prog.ihx", "", lst, "intelhex", "prog.lst"},
      {"prog.bin.txt", "", lst, "textdump", "prog.bin.lst"},
      {"prog.dat", "raw", lst, "raw", "prog.bin"},
      {"prog.dat", "bitmap", lst, "raw", "prog.bmp"},
      {"prog.dat", "mono", lst, "raw", "prog.bmp"},
      {"prog.dat", "pbf", lst, "raw", "prog.pbf"},
      {"prog.dat", "basic", lst, "raw", "prog.bas"},
      {"prog.dat", "pjhex", lst, "raw", "prog.hex"},
      {"prog.dat", "intelhex", lst, "raw", "prog.ihx"},
      {"prog.dat", "db", lst, "raw", "prog.lst"},
      // Source output takes ".s" whatever the conversion.
      {"prog.dat", "", SourceMode::plain, "raw", "prog.s"},
      {"prog.dat", "db", SourceMode::addressed, "raw", "prog.s"},
      {"prog.bas", "raw", SourceMode::addressed, "basic", "prog.s"},
      // Without a "." the name is raw and gets the extension appended.
      {"prog", "", lst, "raw", "prog.lst"},
      {"prog", "raw", lst, "raw", "prog.bin"},
      // Only a "." in the file name itself starts the extension; the output goes beside the
      // source.
      {"../dir/prog", "", lst, "raw", "../dir/prog.lst"},
      {"../sub/prog", "", lst, "raw", "../sub/prog.lst"},
      {"dir.v2/prog", "", lst, "raw", "dir.v2/prog.lst"},
      {"dir.pbf/prog", "raw", lst, "raw", "dir.pbf/prog.bin"},
      {"../dir/prog.PBF", "", lst, "pbf", "../dir/prog.lst"},
      {"./x.hex/prog", "raw", lst, "raw", "./x.hex/prog.bin"},
      {"a.b/c.d/prog.ihx", "pjhex", lst, "intelhex", "a.b/c.d/prog.hex"},
      {"/abs.dir/prog.hex", "", SourceMode::plain, "pjhex", "/abs.dir/prog.s"},
      {"dir.v2/.hex", "raw", lst, "pjhex", "dir.v2/.bin"},
      {"dir.v2/", "", lst, "raw", "dir.v2/.lst"},
  };
  for (const NamingCase &c : cases) {
    SCOPED_TRACE(c.source);
    RunSettings settings;
    settings.sourceName = c.source;
    // An empty conversion becomes nullptr, so the output extension follows the source mode; any
    // other value is looked up by name with formatNamed.
    settings.conversion = c.conversion.empty() ? nullptr : formatNamed(c.conversion);
    settings.sourceMode = c.mode;
    // formatForSource sees only the name, so neither the conversion nor the mode changes the
    // reader: "prog.bas" with "raw" still reads as basic.
    EXPECT_EQ(formatForSource(c.source).name, c.kind);
    EXPECT_EQ(outputNameFor(settings), c.output);
  }
}

/// The first steps of a run, loading the image, with the given "/adr" values.
struct Load {
  MemoryPlatform platform;
  RunSettings settings;
  // Up to six "/adr" values fit in addresses, but only the first addressCount of them count. The
  // defaults, {} and 0, stand for a command line without "/adr".
  std::optional<MemoryImage> go(const std::string &source,
                                std::array<std::uint32_t, 6> addresses = {},
                                std::uint32_t addressCount = 0) {
    settings.sourceName = source;
    settings.addresses = addresses;
    settings.addressCount = addressCount;
    return loadImage(platform, settings);
  }
};

// Three bytes at 0x4000 end at 0x4002, since end is the last byte held. Only the Input line is
// printed, and the listing is not yet on disk, because loadImage stops before any output.
TEST(InputDispatch, LoadingTheImageWritesNothing) {
  Load d;
  d.platform.putFile("prog.bin", "\x02\x12\x37");
  const std::optional<MemoryImage> image = d.go("prog.bin", {0x4000}, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(d.platform.out, "Input : prog.bin \n");
  EXPECT_EQ(outputNameFor(d.settings), "prog.lst");
  EXPECT_EQ(image->start, 0x4000u);
  EXPECT_EQ(image->end, 0x4002u);
  EXPECT_FALSE(d.platform.hasFile("prog.lst"));
}

// Sixteen bytes at 0x1000 cover 0x1000 to 0x100F. The ends 0x1000 and 0x100F are kept. 0x0FFF,
// 0x1010 and 0x2000 fall outside and become 0, and nothing beyond the Input line is printed for
// them.
TEST(InputDispatch, ExecuteAddressOutsideTheImageIsDropped) {
  struct Case {
    std::uint32_t execute;
    std::uint32_t kept;
  };
  for (const Case c : {Case{0x0FFF, 0}, Case{0x1000, 0x1000}, Case{0x100F, 0x100F}, Case{0x1010, 0},
                       Case{0x2000, 0}}) {
    Load d;
    d.platform.putFile("prog.bin", std::string(16, '\x37'));
    const std::optional<MemoryImage> image = d.go("prog.bin", {0x1000, c.execute}, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->execute, c.kept) << c.execute;
    EXPECT_EQ(d.platform.out, "Input : prog.bin \n");
  }
}

// One raw byte with no "/adr" gives no load address, so the reader fails and loadImage returns no
// image.
TEST(InputDispatch, ReaderFailureEndsTheLoad) {
  Load d;
  d.platform.putFile("prog.bin", "\x37");
  EXPECT_FALSE(d.go("prog.bin"));
  EXPECT_EQ(d.platform.out, "Input : prog.bin \nAddress not defined.\n");
}

// In listing mode, "prog.lst" maps to itself. refuseOpen would make any open fail with a different
// message, so the single expected line proves the name is refused before opening.
TEST(InputDispatch, OutputNameEqualToTheSourceIsRefusedBeforeOpening) {
  MemoryPlatform platform;
  platform.putFile("prog.lst", "\x37");
  platform.refuseOpen.insert("prog.lst"); // an open attempt would print another message
  const int status = exitCode(runTool({"sc61860dis", "prog.lst", "/adr", "0"}, platform));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(platform.out, std::string(banner) + "Invalid Source File Name.\n");
}

/// Whole runs through the library entry, for the exit statuses of conversions.
struct ConversionRun {
  MemoryPlatform platform;
  int status = -1;
  // prepare runs after prog.dat is in place, so it can add refuseOpen or writeLimit rules for the
  // output before the run starts.
  explicit ConversionRun(std::vector<std::string> args,
                         void (*prepare)(MemoryPlatform &) = nullptr) {
    // The explicit length keeps all five bytes. The "\r\n" inside them checks that the conversion
    // copies line-break bytes unchanged.
    platform.putFile("prog.dat", std::string("\x02\x12\r\n\x37", 5));
    if (prepare) prepare(platform);
    args.insert(args.begin(), "sc61860dis");
    status = exitCode(runTool(args, platform));
  }
};

TEST(InputDispatch, ConversionWritesTheOutputAndExitsWithZero) {
  ConversionRun r({"prog.dat", "/adr", "$4000", "/b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.platform.out, std::string(banner) + "Input : prog.dat \nBin File Created.\n");
  EXPECT_EQ(r.platform.fileText("prog.bin"), std::string("\x02\x12\r\n\x37", 5));
  EXPECT_EQ(r.platform.err, "");
}

TEST(InputDispatch, OutputThatCannotBeCreatedEndsTheRun) {
  ConversionRun r({"prog.dat", "/adr", "0", "/b"},
                  [](MemoryPlatform &p) { p.refuseOpen.insert("prog.bin"); });
  EXPECT_EQ(r.status, exitCode(ExitStatus::notWritten));
  EXPECT_EQ(r.platform.out, std::string(banner) + "Input : prog.dat \nFile Create Error.\n");
  EXPECT_FALSE(r.platform.hasFile("prog.bin"));
}

// A limit of 3 of the 5 bytes makes the write come up short. The run reports it, removes the
// partial prog.bin, and returns the same notWritten status as a failed create.
TEST(InputDispatch, LostWriteIsReportedRemovedAndExitsWithTwo) {
  ConversionRun r({"prog.dat", "/adr", "0", "/b"},
                  [](MemoryPlatform &p) { p.writeLimit["prog.bin"] = 3; });
  EXPECT_EQ(r.status, exitCode(ExitStatus::notWritten));
  EXPECT_EQ(r.platform.out, std::string(banner) + "Input : prog.dat \nFile Write Error.\n");
  EXPECT_FALSE(r.platform.hasFile("prog.bin"));
}

} // namespace
