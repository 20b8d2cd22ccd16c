/*
 * Tests the PBF writer, the image name it puts in the header, and the PBF reader. The writer emits
 * a CRLF header line of name, start, end and execute in decimal. It then writes data lines of at
 * most 120 bytes as hex pairs, each followed by the decimal sum of that line's bytes. The reader
 * tests show which spacing and signs it tolerates, and which console message each kind of bad file
 * produces.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/input_dispatch.h"
#include "format_test_support.h"
#include "image/pbf_format.h"

namespace {

TEST(PbfWriter, WritesHeaderAndOneDataLineWithDecimalSum) {
  TestRun t;
  loadImage(t.run, 0xC000, hexBytes("00 01 02 03 04 05 06 07 08 09"));
  openOutput(t, "game.pbf");
  ASSERT_EQ(writeConversion(t.run, "pbf"), OutputResult::written);
  // 49152 is 0xC000, 49161 is the inclusive end of ten bytes, and 45 is 0+1+…+9. With execute 0
  // the name gets the BIN extension.
  EXPECT_EQ(t.platform.fileText("game.pbf"),
            crlfLines({"GAME.BIN,49152,49161,0", "00010203040506070809,45"}));
  EXPECT_EQ(t.platform.out, "PBF format File Created.\n");
}

TEST(PbfWriter, Puts120BytesOnALineAndTheRestOnTheLast) {
  TestRun t;
  std::vector<std::uint8_t> bytes(121, 0xFF);
  bytes.back() = 0x01;
  loadImage(t.run, 0x100, bytes);
  t.run.image.execute = 0x100;
  openOutput(t, "game.pbf");
  ASSERT_EQ(writeConversion(t.run, "pbf"), OutputResult::written);
  // 121 bytes from 256 end at 376. The first line holds 120 bytes of 0xFF, which gives 240 'F'
  // characters and a sum of 120 × 255 = 30600; the 121st byte goes alone on the last line.
  EXPECT_EQ(t.platform.fileText("game.pbf"),
            crlfLines({"GAME.EXE,256,376,256", std::string(240, 'F') + ",30600", "01,1"}));
}

TEST(PbfWriter, NoPartialLineWhenLengthIsAMultipleOf120) {
  TestRun t;
  loadImage(t.run, 0, std::vector<std::uint8_t>(240, 0x10));
  openOutput(t, "game.pbf");
  ASSERT_EQ(writeConversion(t.run, "pbf"), OutputResult::written);
  std::string dataLine;
  for (int i = 0; i < 120; ++i)
    dataLine += "10";
  // 240 bytes fill exactly two lines, each summing to 120 × 16 = 1920, and no empty line follows
  // them.
  EXPECT_EQ(t.platform.fileText("game.pbf"),
            crlfLines({"GAME.BIN,0,239,0", dataLine + ",1920", dataLine + ",1920"}));
}

TEST(PbfImageName, DropsPathCapitalisesAndSetsExtensionByExecuteAddress) {
  struct Case {
    const char *outputName;
    std::uint32_t execute;
    const char *name;
  };
  // The directory part after the last '/' or '\' is dropped, even when a directory name has a dot.
  // Only the last extension is replaced, by BIN for execute 0 and EXE otherwise. Quote, comma,
  // semicolon, CR, LF and 0x1A become '_', while tabs and blanks are kept.
  const Case cases[] = {
      {"game.pbf", 0, "GAME.BIN"},
      {"game.pbf", 0x4000, "GAME.EXE"},
      {"dir\\sub\\Game.pbf", 0, "GAME.BIN"},
      {"game", 0, "GAME.BIN"},
      {"my.game.bas", 1, "MY.GAME.EXE"},
      {"..\\x-1.s", 0, "X-1.BIN"},
      {"../sub/prog.pbf", 0, "PROG.BIN"},
      {"dir.v2/prog.bas", 0, "PROG.BIN"},
      // Field and line separators of the PBF and BASIC readers are replaced.
      {"joe's.pbf", 0, "JOE_S.BIN"},
      {"a,b;c.pbf", 0, "A_B_C.BIN"},
      {"x\ny\rz\x1a.bas", 1, "X_Y_Z_.EXE"},
      {"tab\tand blank.pbf", 0, "TAB\tAND BLANK.BIN"},
  };
  for (const Case &c : cases) {
    TestRun t;
    t.run.outputName = c.outputName;
    t.run.image.execute = c.execute;
    EXPECT_EQ(imageName(t.run.outputName, t.run.image.execute, 255), c.name) << c.outputName;
  }
  // A name too long for the header is cut before its extension.
  TestRun t;
  t.run.outputName = std::string(300, 'n') + ".pbf";
  // A limit of 10 leaves six characters of the name plus ".BIN", so the extension survives the
  // cut.
  EXPECT_EQ(imageName(t.run.outputName, t.run.image.execute, 10), "NNNNNN.BIN");
}

TEST(PbfReader, ReadsHeaderAddressesAndDataLines) {
  TestRun t;
  // The reader accepts blanks after commas, a plus sign, blanks and tabs between hex pairs, blank
  // lines and LF-only endings; the line sum is 0+1+2 = 3. The /adr value 0x1234 loses to the
  // header's execute address.
  openInput(t, "X, 49152, +49407, 49153\r\n00 01\t02,3\r\n\r\nFF,255\n", {0x1234});
  ASSERT_EQ(readImage(t.run, "pbf"), 0);
  EXPECT_EQ(t.platform.out, "");
  EXPECT_EQ(t.run.image.start, 49152u);
  EXPECT_EQ(t.run.image.end, 49407u);
  EXPECT_EQ(t.run.image.execute, 49153u);
  // Capacity comes from the header range, 49407 − 49152 + 1 = 256, not from the four bytes
  // actually read.
  EXPECT_EQ(t.run.image.capacity, 256u);
  EXPECT_EQ(loadedBytes(t.run), hexBytes("00 01 02 FF"));
  // The header's range stands; bytes the data lines did not supply stay zero.
  EXPECT_EQ(t.run.image.data[4], 0);
}

TEST(PbfReader, HeaderWithoutDataLinesLoadsNothing) {
  TestRun t;
  openInput(t, "X,0,9,0\r\n");
  ASSERT_EQ(readImage(t.run, "pbf"), 0);
  EXPECT_EQ(t.run.image.length, 0u);
}

// A sum error echoes the line and gives the number of hex digits on the line, then the computed
// sum: for "0102" these are 4 and 3.
TEST(PbfReader, RejectsBadFilesWithTheirMessages) {
  const std::string longHeader = "X,0,1," + std::string(300, '0') + "\r\n";
  const std::string ffLine = std::string(240, 'F');
  // The true sum is 30600, and 30600 mod 256 = 136, so a sum written as its low byte is rejected.
  const std::string ffReduced = "X,0,200,0\r\n" + ffLine + ",136\r\n";
  const std::string ffReducedMessage = ffLine + ",136\nSum Error. 240 30600\n";
  const BadInput cases[] = {
      {"header without line end", "X,0,9,0", "PBF File Read Error.\n"},
      {"header longer than a line", longHeader, "PBF File Read Error.\n"},
      {"header without comma", "X 0 9 0\r\n", "PBF File Read Error.\n"},
      {"two numbers", "X,0,9\r\n", "PBF File Read Error.\n"},
      {"blank before comma", "X,0 ,9,0\r\n", "PBF File Read Error.\n"},
      {"not a number", "X,0,end,0\r\n", "PBF File Read Error.\n"},
      {"empty file", "", "PBF File Read Error.\n"},
      {"start above end", "X,100,99,0\r\n", "Illigal address data\n"},
      {"end above 65535", "X,0,65536,0\r\n", "Illigal address data\n"},
      {"negative start", "X,-1,10,0\r\n", "Illigal address data\n"},
      {"negative end", "X,0,-1,0\r\n", "Illigal address data\n"},
      {"huge numbers do not wrap", "X,4294967296,4294967297,0\r\n", "Illigal address data\n"},
      {"enormous end", "X,0,99999999999999999999999,0\r\n", "Illigal address data\n"},
      {"data line without comma", "X,0,9,0\r\n0102\r\n", "PBF File Read Error.\n"},
      {"illegal pair", "X,0,9,0\r\n01G2,3\r\n", "01G2,3\nIlligal data\n"},
      {"wrong sum", "X,0,9,0\r\n0102,4\r\n", "0102,4\nSum Error. 4 3\n"},
      {"sum without digit", "X,0,9,0\r\n0102,\r\n", "0102,\nSum Error. 4 3\n"},
      {"sum not decimal", "X,0,9,0\r\n0102,x3\r\n", "0102,x3\nSum Error. 4 3\n"},
      {"sum reduced to a byte", ffReduced, ffReducedMessage},
      {"more bytes than the range", "X,0,1,0\r\n0102,3\r\n03,3\r\n", "03,3\nBuffer over flow.\n"},
  };
  for (const BadInput &c : cases) {
    TestRun t;
    openInput(t, c.text);
    EXPECT_EQ(readImage(t.run, "pbf"), 1) << c.what;
    EXPECT_EQ(t.platform.out, c.console) << c.what;
    // Even a failed read must never record more bytes than it allocated.
    EXPECT_LE(t.run.image.length, t.run.image.capacity) << c.what;
  }
}

} // namespace
