/*
 * Tests the tape image path both ways: model lookup and name rules, the byte layout
 * `machineCodeTapeBytes` builds for each model group, `MachineCodeParser` taking that layout back,
 * and whole WAV recordings read by `readTapeRecording` or `readTapeWav`. Recordings come from
 * stored fixtures, from `writeTapeWav`, from signals rendered here, or from sox-degraded copies.
 * The helpers chain together: `writeWav` renders an image into an in-memory file, `readRecording`
 * hands those bytes to the reader, and `expectOneFile` checks what came back.
 * `DegradedRecordingsRead` needs the sox command and a scratch directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "image/tape_file.h"
#include "image/tape_signal.h"
#include "image/tape_wav_format.h"
#include "image/wav_file.h"
#include "platform/memory_platform.h"
#include "scratch_directory.h"
#include "test_support.h"

namespace {

// Keeps only the value of each `TapeByte`, so that layouts can be compared with `hexBytes` lists.
std::vector<std::uint8_t> tapeValues(const std::vector<TapeByte> &bytes) {
  std::vector<std::uint8_t> values;
  for (const TapeByte &b : bytes)
    values.push_back(b.value);
  return values;
}

// Byte i holds i truncated to eight bits, so counting(16) is 00 01 … 0F and counting(300) wraps
// after FF.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

std::vector<std::uint8_t> tapeBytesOf(std::string_view model, std::string_view name,
                                      std::uint32_t address,
                                      const std::vector<std::uint8_t> &data) {
  // The optional is dereferenced unchecked, so callers pass only model names that `tapeModelFor`
  // knows.
  const TapeModel m = *tapeModelFor(model);
  return tapeValues(machineCodeTapeBytes(m, tapeNameFor(name, m), address, data));
}

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An unreadable or missing fixture comes back as an empty string, which the sample test checks
// before use.
std::string fixture(std::string_view name) {
  return fileBytes(std::string(SC_SOURCE_DIR) + "/tests/fixtures/tape/" + std::string(name));
}

// Returns every file and error the reader finds in the recording, without loading an image.
TapeRecording readRecording(std::string_view wav) {
  MemoryPlatform platform;
  platform.putFile("in.wav", wav);
  auto in = platform.open("in.wav", OpenMode::readBinary);
  return readTapeRecording(*in);
}

// The image is loaded at address into a fresh run, and then written with a 250-bit lead-in.
std::string writeWav(std::string_view model, std::string_view name, std::uint32_t address,
                     const std::vector<std::uint8_t> &data, std::uint32_t rate = 44100,
                     std::uint16_t bits = 16) {
  TestRun t;
  loadImage(t.run, address, data);
  TapeWavSettings settings;
  settings.model = *tapeModelFor(model);
  settings.rate = rate;
  settings.bits = bits;
  settings.leadInBits = 250;
  auto out = t.platform.open("out.wav", OpenMode::writeBinary);
  writeTapeWav(t.run.image, tapeNameFor(name, settings.model), settings, *out);
  // The text is read only after a successful close, because an output that is never closed never
  // reaches its file.
  EXPECT_TRUE(out->close());
  return t.platform.fileText("out.wav");
}

// The two ASSERTs stop the check before `files[0]` is touched when the reader failed or found more
// than one file, and `what` labels every failure.
void expectOneFile(const TapeRecording &recording, std::string_view name, std::uint32_t address,
                   const std::vector<std::uint8_t> &data, const std::string &what) {
  ASSERT_EQ(recording.error, "") << what;
  ASSERT_EQ(recording.files.size(), 1u) << what;
  const TapeFileFound &file = recording.files[0];
  EXPECT_EQ(file.kind, TapeFileKind::machineCode) << what;
  EXPECT_EQ(file.problem, TapeFileFound::Problem::none)
      << what << " at " << file.problemSeconds << " s";
  EXPECT_EQ(file.name, name) << what;
  EXPECT_EQ(file.address, address) << what;
  // The vectors are compared whole, but a failure prints only the length read, which keeps
  // 65536-byte cases readable.
  EXPECT_TRUE(file.data == data) << what << ": " << file.data.size() << " bytes read";
}

// Each expected list is 19 head bytes, the data, and the group's checksums and end marks. PC-1251
// puts a checksum after every 8 data bytes and ends with F0; PC-1350 ends with FF FF and a
// checksum.
TEST(TapeFile, WorkedExamplesOfEachGroup) {
  EXPECT_EQ(tapeBytesOf("1350", "TEST", 0x6000, counting(16)),
            hexBytes("76 00 00 00 45 35 54 45 5F 37 00 00 00 00 06 00 00 F0 15"
                     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F FF FF 96"));
  EXPECT_EQ(tapeBytesOf("pc-1350", "FF", 0x6000, std::vector<std::uint8_t>(17, 0xFF)),
            hexBytes("76 00 00 00 00 00 64 64 5F 28 00 00 00 00 06 00 00 01 07"
                     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 1D"));
  EXPECT_EQ(tapeBytesOf("PC1251", "TEST", 0xB830, counting(16)),
            hexBytes("26 00 00 00 46 36 55 46 5F 3B 00 00 00 00 8B 03 00 F0 25"
                     "00 01 02 03 04 05 06 07 1C 08 09 0A 0B 0C 0D 0E 0F 78 F0"));
  // Only the eight bytes after the identity byte are checked here.
  const auto c1251 = tapeBytesOf("1251", "C1251", 0, counting(1));
  EXPECT_EQ(std::vector<std::uint8_t>(c1251.begin() + 1, c1251.begin() + 9),
            hexBytes("00 00 14 54 24 14 35 5F"));
}

// Every listed model is found by its own name, aliases resolve to their model, and unknown or
// empty names give no model.
TEST(TapeFile, ModelsAndNames) {
  for (const TapeModel &model : tapeModels())
    EXPECT_EQ(tapeModelFor(model.name)->name, model.name);
  EXPECT_EQ(tapeModelFor("EL-5500II")->name, "PC-1401");
  EXPECT_EQ(tapeModelFor("pc3a")->name, "PC-1251");
  EXPECT_EQ(tapeModelFor("1470U")->group, TapeGroup::extended);
  EXPECT_FALSE(tapeModelFor("1211"));
  EXPECT_FALSE(tapeModelFor(""));

  // For PC-1350 a long name is cut to 7 characters and the cut is reported.
  const TapeName cut = tapeNameFor("longname_x", *tapeModelFor("1350"));
  EXPECT_EQ(cut.text, "longnam");
  EXPECT_TRUE(cut.cut);
  // For PC-1251 the letters are upper-cased and '_' and '{' become blanks, so `changed` is set
  // while `cut` stays false.
  const TapeName old = tapeNameFor("a_b{", *tapeModelFor("1251"));
  EXPECT_EQ(old.text, "A B ");
  EXPECT_TRUE(old.changed);
  EXPECT_FALSE(old.cut);
}

/// Every data size and group: the parser takes back what the writer lays out, and counts the
/// data checksums where they belong.
TEST(TapeFile, ParserTakesBackEveryLayout) {
  // Sizes sit on both sides of the checksum spacing: every 8 bytes in the old group, and every 120
  // bytes between blocks in the others.
  for (std::string_view model : {"1251", "1350", "1401", "1360"}) {
    const TapeModel m = *tapeModelFor(model);
    for (std::size_t n : {1, 7, 8, 9, 12, 79, 80, 81, 119, 120, 121, 239, 240, 241, 1000, 65536}) {
      const std::vector<std::uint8_t> data = patternBytes(n);
      // The data always ends at FFFF, so a 65536-byte image starts at 0.
      const std::uint32_t address = static_cast<std::uint32_t>(0x10000 - n);
      const auto values = tapeValues(machineCodeTapeBytes(m, tapeNameFor("P q", m), address, data));
      // Worked example: old group n=8 gives 1 sum. Other groups with n=120 give 0 and n=121 give
      // 1. So 1350 with 241 bytes is 19+241+2+3 = 265 values.
      const std::size_t sums = m.group == TapeGroup::old ? n / 8 : (n - 1) / 120;
      const std::size_t marks = m.group == TapeGroup::old ? 1 : 3;
      EXPECT_EQ(values.size(), 19 + n + sums + marks) << model << " " << n;
      // The parser takes its group from the identity byte and is then fed from value 1 on. It must
      // answer `more` to each value but the last, and `done` only at the last.
      MachineCodeParser parser(tapeIdentity(values[0]).group);
      for (std::size_t i = 1; i < values.size(); ++i) {
        const auto step = parser.take(values[i]);
        ASSERT_EQ(step, i + 1 == values.size() ? MachineCodeParser::Step::done
                                               : MachineCodeParser::Step::more)
            << model << " " << n << " value " << i;
      }
      // Names come back upper-cased only for models whose `upperCaseName` is set.
      EXPECT_EQ(parser.name(), m.upperCaseName ? "P Q" : "P q");
      EXPECT_EQ(parser.address(), address);
      EXPECT_TRUE(parser.data() == data);
      // A changed end mark or final checksum is caught.
      for (std::size_t i : {values.size() - 1}) {
        std::vector<std::uint8_t> bad = values;
        bad[i] ^= 0x10;
        MachineCodeParser again(tapeIdentity(values[0]).group);
        MachineCodeParser::Step step = MachineCodeParser::Step::more;
        for (std::size_t k = 1; k < bad.size() && step == MachineCodeParser::Step::more; ++k)
          step = again.take(bad[k]);
        EXPECT_NE(step, MachineCodeParser::Step::done) << model << " " << n << " value " << i;
      }
    }
  }
}

// Each fixture WAV must yield exactly its companion .bin file, under the listed name and address.
TEST(TapeWav, SamplesReadBackToTheirBinaries) {
  struct Sample {
    const char *file;
    const char *name;
    std::uint32_t address;
  };
  for (const Sample &s :
       {Sample{"pc1350-count64", "C1350", 0x6000}, Sample{"pc1401-count64", "C1401", 0x3800},
        Sample{"pc1360-count130", "C1360", 0x8030}, Sample{"pc1251-count64", "C1251", 0xB830}}) {
    const std::string bin = fixture(std::string(s.file) + ".bin");
    ASSERT_FALSE(bin.empty()) << s.file;
    expectOneFile(readRecording(fixture(std::string(s.file) + ".wav")), s.name, s.address,
                  std::vector<std::uint8_t>(bin.begin(), bin.end()), s.file);
  }
}

/// Offset of the sample data in a WAV file.
std::size_t dataOffset(const std::string &wav) {
  // Takes the first "data" in the file as the chunk tag and skips it and its 4-byte length.
  return wav.find("data") + 8;
}

/// Turns the 2 ms bit at index into a 0-bit (16 kHz, 8 bit, the samples' form).
void makeZero(std::string &wav, std::size_t bit) {
  // At 16 kHz one-byte samples, a 2 ms bit spans 32 samples. They are rewritten as four periods of
  // 4 high and 4 low samples around the 8-bit midpoint 0x80.
  const std::size_t at = dataOffset(wav) + bit * 32;
  for (std::size_t i = 0; i < 32; ++i)
    wav[at + i] = static_cast<char>(i % 8 < 4 ? 0x80 + 0x5A : 0x80 - 0x5A);
}

TEST(TapeWav, AFlippedBitIsAChecksumErrorAtItsTime) {
  // PC-1350: lead-in 250 bits, 19 head bytes of 16 bits, data bytes of 14 bits; the high nibble
  // of data byte 32 (0x20) has its bit 0 (the bit after the start bit) clear.
  std::string wav = fixture("pc1350-count64.wav");
  // Bit 250 + 304 + 448 + 2 = 1004, which starts 2.008 s into the sample data.
  makeZero(wav, 250 + 19 * 16 + 32 * 14 + 2);
  TestRun t;
  t.platform.putFile("in.wav", wav);
  auto in = t.platform.open("in.wav", OpenMode::readBinary);
  MemoryImage image;
  // The file time 0.50 s falls after the lead-in. The checksum time traces as 0.50 + 19 × 32 ms +
  // 66 × 28 ms = 2.956 s, printed as 2.96.
  EXPECT_EQ(readTapeWav(*in, t.platform.messages(), {}, image, ""), LoadResult::failed);
  // The sum of the data is checked at the final checksum, 64 + 2 bytes after the data start.
  EXPECT_EQ(t.platform.out, "Tape : machine code \"C1350\" at 0.50 s: checksum error at 2.96 s, "
                            "not used\nNo machine code file to load on the tape.\n");
}

TEST(TapeWav, WhatARecordingWithoutFilesSays) {
  // The first input is all zero bytes with no RIFF header. The second keeps the fixture's 44-byte
  // header and 1600 samples, which is 0.1 s at 16 kHz 8-bit and ends inside the lead-in.
  for (const auto &[wav, console] : std::vector<std::pair<std::string, std::string>>{
           {std::string(44, '\0'), "WAV file not readable: no RIFF WAVE header.\n"},
           {fixture("pc1350-count64.wav").substr(0, 44 + 16000 / 10),
            "No tape file in the recording.\n"},
       }) {
    TestRun t;
    t.platform.putFile("in.wav", wav);
    auto in = t.platform.open("in.wav", OpenMode::readBinary);
    MemoryImage image;
    EXPECT_EQ(readTapeWav(*in, t.platform.messages(), {}, image, ""), LoadResult::failed);
    EXPECT_EQ(t.platform.out, console);
  }
}

/// Collects rendered samples.
struct Samples : TapeSignalSink {
  // Blocks are appended in arrival order, and the test also appends silence straight into this
  // vector between files.
  std::vector<float> all;
  void samples(std::span<const float> block) override {
    all.insert(all.end(), block.begin(), block.end());
  }
};

/// A 16-bit mono WAV file of the samples.
std::string wavOf(const std::vector<float> &samples, std::uint32_t rate) {
  const std::vector<std::uint8_t> header = wavHeader(rate, 16, samples.size());
  std::string wav(header.begin(), header.end());
  for (float v : samples) {
    // Scaling by 32000 keeps samples in [-1, 1] inside int16. The int16 to uint16 cast keeps the
    // two's-complement bits, which are then written low byte first.
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32000.0f));
    wav += static_cast<char>(s & 0xFF);
    wav += static_cast<char>(s >> 8);
  }
  return wav;
}

/// Several files on one recording: a BASIC program is named and skipped, a damaged file is not
/// used, and a file is chosen by its name.
TEST(TapeWav, EveryFileOfARecordingIsListed) {
  constexpr std::uint32_t rate = 22050;
  const TapeModel model = *tapeModelFor("1350");
  Samples recording;
  const auto add = [&](const std::vector<TapeByte> &bytes) {
    const std::vector<TapeSymbol> symbols = tapeSymbols(bytes, model.group, 250);
    renderTapeSignal(symbols, rate, 0.7f, recording);
    // rate / 2 zero samples give the half second between files.
    recording.all.insert(recording.all.end(), rate / 2, 0.0f); // half a second of silence
  };
  // A BASIC program: identity 70, its name block, then bytes this reader does not look into.
  std::vector<TapeByte> basic =
      machineCodeTapeBytes(model, tapeNameFor("PROG", model), 0, counting(40));
  // Identity byte 0x70 makes the reader report the file as BASIC and skip it, even though its body
  // has the machine-code layout.
  basic[0].value = 0x70;
  add(basic);
  add(machineCodeTapeBytes(model, tapeNameFor("FIRST", model), 0x6000, counting(10)));
  std::vector<TapeByte> damaged =
      machineCodeTapeBytes(model, tapeNameFor("BAD", model), 0x7000, counting(10));
  // Index 25 is data byte 6 after the 19 head bytes. Flipping its bit 0 spoils the checksum: 5.30
  // + 0.608 + 12 × 28 ms = 6.244 s.
  damaged[25].value ^= 0x01;
  add(damaged);
  add(machineCodeTapeBytes(model, tapeNameFor("SECOND", model), 0x8000, counting(20)));

  // Times: a lead-in of 0.5 s, 32 ms a head byte, 28 ms a data byte, 0.5 s between the files.
  TestRun t;
  t.platform.putFile("in.wav", wavOf(recording.all, rate));
  auto in = t.platform.open("in.wav", OpenMode::readBinary);
  MemoryImage image;
  // Only the file named "SECOND" is loaded, although FIRST reads without error.
  ASSERT_EQ(readTapeWav(*in, t.platform.messages(), {}, image, "SECOND"), LoadResult::loaded)
      << t.platform.out;
  EXPECT_EQ(t.platform.out,
            "Tape : BASIC program \"PROG\" at 0.50 s, skipped\n"
            "Tape : machine code \"FIRST\" at 3.32 s, &6000-&6009 (10 bytes)\n"
            "Tape : machine code \"BAD\" at 5.30 s: checksum error at 6.24 s, not used\n"
            "Tape : machine code \"SECOND\" at 7.28 s, &8000-&8013 (20 bytes)\n");
  EXPECT_EQ(image.start, 0x8000u);
  EXPECT_EQ(std::vector<std::uint8_t>(image.data.begin(), image.data.begin() + image.length),
            counting(20));
}

/// Generated images of every group, 1 byte up to the most a model loads, written and read back.
TEST(TapeWav, ImagesComeBackFromTheirWav) {
  struct Case {
    const char *model;
    std::size_t size;
    std::uint32_t rate;
    std::uint16_t bits;
  };
  // A linear congruential step on a fixed seed of 99, wrapping in uint32, so the addresses are the
  // same on every run.
  std::uint32_t x = 99;
  for (const Case &c :
       {Case{"1251", 1, 44100, 16}, Case{"1350", 1, 22050, 8}, Case{"1401", 121, 48000, 16},
        Case{"1360", 241, 44100, 8}, Case{"1251", 81, 8000, 8}, Case{"1421", 700, 96000, 16},
        Case{"1475", 3000, 11025, 16}, Case{"1251", 65536, 8000, 8}, Case{"1350", 65536, 8000, 8},
        Case{"1360", 65536, 8000, 8}}) {
    x = x * 1103515245u + 12345u;
    const std::vector<std::uint8_t> data = patternBytes(c.size);
    // Keeps address + size within 0x10000. For size 65536 the modulus is 1, so the address is 0.
    const auto address = static_cast<std::uint32_t>((x >> 8) % (0x10001 - c.size));
    const std::string what = std::string(c.model) + " " + std::to_string(c.size) + " bytes " +
                             std::to_string(c.rate) + " Hz";
    expectOneFile(readRecording(writeWav(c.model, "Img", address, data, c.rate, c.bits)),
                  tapeModelFor(c.model)->upperCaseName ? "IMG" : "Img", address, data, what);
  }
}

/// The same after the recording is spoilt the ways real ones are.
TEST(TapeWav, DegradedRecordingsRead) {
  // Without sox the test fails instead of being skipped.
  ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0)
      << "sox is needed (apt-get install sox)";
  ScratchDirectory dir;
  // Each command runs inside the scratch directory, so clean.wav, noise.wav and out.wav are plain
  // relative names.
  const std::string sox = "cd '" + dir.path().string() + "' && sox ";
  for (std::string_view model : {"1350", "1251", "1401"}) {
    const std::vector<std::uint8_t> data = patternBytes(300);
    dir.write("clean.wav", writeWav(model, "DEGRADE", 0x4000, data));
    // 20 s of white noise is mixed into the clean recording, and the noisy case then trims the mix
    // to its first 15 s.
    const std::string makeNoise =
        "-n -r 44100 -b 16 -c 1 noise.wav synth 20 whitenoise vol 0.12 && sox -m -v 1 clean.wav "
        "-v 1 noise.wav";
    for (const auto &[what, command] : std::vector<std::pair<std::string, std::string>>{
             {"noise", makeNoise + " out.wav trim 0 15"},
             {"speed 0.95", "clean.wav out.wav speed 0.95"},
             {"speed 1.05", "clean.wav out.wav speed 1.05"},
             {"11025 Hz 8-bit", "clean.wav -r 11025 -b 8 out.wav"},
             {"inverted", "clean.wav out.wav vol -1"},
             {"stereo", "clean.wav -c 2 out.wav remix 1 0"},
             {"96 kHz 24-bit", "clean.wav -r 96000 -b 24 out.wav"},
             {"low level and DC", "clean.wav out.wav vol 0.03 dcshift 0.02"},
             {"clipped", "clean.wav out.wav vol 4"},
             {"all at once", "clean.wav -r 48000 -c 2 out.wav speed 0.97 vol -0.1 dcshift 0.05 "
                             "remix 1 1"},
         }) {
      // sox's error output is discarded, and any nonzero exit fails that case before reading.
      ASSERT_EQ(std::system((sox + command + " 2>/dev/null").c_str()), 0) << what;
      expectOneFile(readRecording(dir.read("out.wav")), "DEGRADE", 0x4000, data,
                    std::string(model) + " " + what);
    }
  }
}

} // namespace
