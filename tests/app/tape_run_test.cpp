/*
 * Drives the tape outputs end to end through an in-memory platform: an image goes out as a WAV
 * recording or as a /loader BASIC program, and the disassembler tool then reads that file back to
 * a binary and a hex dump. Further cases pin the console text of a WAV run, the error text for bad
 * option values, the wav format's own bounds check, and the assembler writing both outputs. The
 * helpers prepend the program name, turn bytes into file text and strip the banner line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/assembler_run.h"
#include "app/command_line.h"
#include "format_test_support.h"
#include "image/format_table.h"
#include "platform/memory_platform.h"

namespace {

// Puts the program name in front as argv[0], so each case lists only its own arguments.
std::vector<std::string> args(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "sc61860dis");
  return rest;
}

// Copies each byte to one char, giving text that compares byte for byte with the platform's file
// contents.
std::string bytesText(const std::vector<std::uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

/// The console without its banner line.
std::string afterBanner(const std::string &out) {
  // With no newline, find gives npos and npos + 1 wraps to 0, so the whole text comes back.
  return out.substr(out.find('\n') + 1);
}

/// Image -> /wav -> .wav source -> the same bytes at the same address, for models of each group
/// and the rate and size options; the same through a /loader program.
TEST(TapeRun, WavAndLoaderReadBackThroughBothPrograms) {
  const std::vector<std::uint8_t> bytes = patternBytes(300);
  for (const std::vector<std::string> &options : {std::vector<std::string>{"/wav"},
                                                  {"/wav", "22050", "8", "/pc", "1251"},
                                                  {"/wav", "48000", "/pc", "PC-1401"},
                                                  {"/PC", "1360", "/WAV"},
                                                  {"/loader"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    MemoryPlatform platform;
    platform.putFile("prog.bin", bytesText(bytes));
    std::vector<std::string> write = {"prog.bin", "/adr", "0x6000"};
    write.insert(write.end(), options.begin(), options.end());
    ASSERT_EQ(runTool(args(write), platform), ExitStatus::success) << platform.out;
    // Only the exact set {"/loader"} writes a BASIC loader; every other set holds /wav or /WAV.
    const bool wav = options != std::vector<std::string>{"/loader"};
    const std::string made = wav ? "prog.wav" : "prog.bas";
    ASSERT_TRUE(platform.hasFile(made));
    // Removing the source image means the read-back must write prog.bin anew to pass.
    platform.files.erase("prog.bin");
    platform.out.clear();
    ASSERT_EQ(runTool(args({made, "/b"}), platform), ExitStatus::success) << platform.out;
    EXPECT_EQ(platform.fileText("prog.bin"), bytesText(bytes));
    platform.out.clear();
    // The hex dump starting "6000 " shows the load address from /adr came through the tape.
    ASSERT_EQ(runTool(args({made, "/pj"}), platform), ExitStatus::success) << platform.out;
    EXPECT_EQ(platform.fileText("prog.hex").substr(0, 5), "6000 ");
  }
}

// The expected console shows the tape name cut to 7 characters, underscores turned to blanks, and
// the 16000 Hz 8-bit setting.
TEST(TapeRun, ConsoleOfAWavRun) {
  MemoryPlatform platform;
  platform.putFile("a_long_name.bin", "\x01\x02");
  ASSERT_EQ(runTool(args({"a_long_name.bin", "/adr", "0x6000", "/wav", "16000", "8"}), platform),
            ExitStatus::success);
  EXPECT_EQ(afterBanner(platform.out),
            "Input : a_long_name.bin \n"
            "Tape : PC-1350, name \"a long \" (cut to 7 characters), 16000 Hz 8-bit\n"
            "WAV format File Created.\n");
  // A copy under another file name shows that /tape finds the file by its name on the tape, not by
  // the WAV's name.
  platform.files["two.wav"] = platform.files["a_long_name.wav"];
  platform.out.clear();
  ASSERT_EQ(runTool(args({"two.wav", "/tape", "a long ", "/b"}), platform), ExitStatus::success);
  EXPECT_EQ(afterBanner(platform.out),
            "Input : two.wav \n"
            "Tape : machine code \"a long \" at 2.00 s, &6000-&6001 (2 bytes)\n"
            "Bin File Created.\n");
  platform.out.clear();
  // A name missing from the tape fails the run, yet the file the tape does hold is still reported.
  EXPECT_EQ(runTool(args({"two.wav", "/tape", "OTHER", "/b"}), platform), ExitStatus::failed);
  EXPECT_EQ(afterBanner(platform.out),
            "Input : two.wav \n"
            "Tape : machine code \"a long \" at 2.00 s, &6000-&6001 (2 bytes)\n"
            "No machine code file \"OTHER\" to load on the tape.\n");
}

TEST(TapeRun, OptionValuesAreChecked) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"p", "/wav", "4000"}, "Invalid sample rate \"4000\" after /wav: 8000 to 96000 Hz."},
      {{"p", "/wav", "22050", "12"}, "Invalid sample size \"12\" after /wav: 8 or 16 bits."},
      {{"p", "/pc", "1211"},
       "Model \"1211\" after /pc loads no machine code from tape (a 4-bit model): old 1245 1250 "
       "1251 1255; new 1260 1261 1262 1350 1401 1402 1403 1421 1425 1445 1450 1460; extended 1280 "
       "1360 1475."},
      {{"p", "/pc", "pc-1246"},
       "Model \"pc-1246\" after /pc loads no machine code from tape (a 4-bit model): old 1245 "
       "1250 1251 1255; new 1260 1261 1262 1350 1401 1402 1403 1421 1425 1445 1450 1460; "
       "extended 1280 1360 1475."},
      {{"p", "/pc", "1500"},
       "Unknown model \"1500\" after /pc: old 1245 1250 1251 1255; new 1260 1261 1262 1350 1401 "
       "1402 1403 1421 1425 1445 1450 1460; extended 1280 1360 1475."},
      {{"p", "/tape"}, "/tape needs the name of a file on the tape."},
  };
  for (const auto &[arguments, reason] : cases) {
    MemoryPlatform platform;
    platform.putFile("p", "\x37");
    EXPECT_EQ(runTool(args(arguments), platform), ExitStatus::failed);
    // Only the first line of standard error is compared, and it must carry the "sc61860dis: "
    // prefix.
    EXPECT_EQ(platform.err.substr(0, platform.err.find('\n')), "sc61860dis: " + reason);
  }
}

/// A tape file carries 1 to 65536 bytes that end at &FFFF at the latest; the readers and the
/// assembler already keep images inside that, so the rule is checked on the row itself.
TEST(TapeRun, TheWavRowRefusesWhatNoTapeFileHolds) {
  // An empty refusal text means the wav row accepts the image.
  struct Case {
    std::uint32_t start;
    std::uint32_t length;
    const char *refusal;
  };
  const ImageFormat &wav = *formatNamed("wav");
  // Edge cases: no bytes; one byte past &FFFF; a full 64 KiB from 1; one byte at &FFFF and 64 KiB
  // from 0, both ending exactly at &FFFF.
  for (const Case &c :
       {Case{0x6000, 0, "no bytes to write"}, Case{0xFFFF, 2, "the image runs past address &FFFF"},
        Case{0x0001, 0x10000, "the image runs past address &FFFF"}, Case{0xFFFF, 1, ""},
        Case{0, 0x10000, ""}}) {
    MemoryImage image;
    image.start = c.start;
    image.length = c.length;
    EXPECT_EQ(refusalText(writeRefusal(wav, image, WriteOptions{})), c.refusal)
        << c.start << " " << c.length;
    // The raw format accepts every one of these images, so the limits belong to the wav row.
    EXPECT_EQ(writeRefusal(rawFormat(), image, WriteOptions{}), WriteRefusal::none);
  }
}

TEST(TapeRun, TheAssemblerWritesWavAndLoader) {
  for (const char *option : {"/wav", "/loader"}) {
    MemoryPlatform platform;
    platform.putFile("p.s", "\tORG\t$6000\n\tDB\t$12,$34\n");
    ASSERT_EQ(runAssembler({"sc61860as", "p.s", option, "/pc", "1401"}, platform),
              ExitStatus::success)
        << platform.out;
    // option[1] is 'w' for "/wav" and 'l' for "/loader", choosing the extension of the p_as
    // output.
    const std::string made = std::string("p_as.") + (option[1] == 'w' ? "wav" : "bas");
    ASSERT_TRUE(platform.hasFile(made)) << option;
    ASSERT_EQ(runTool(args({made, "/b"}), platform), ExitStatus::success) << platform.out;
    EXPECT_EQ(platform.fileText("p_as.bin"), "\x12\x34") << option;
  }
}

} // namespace
