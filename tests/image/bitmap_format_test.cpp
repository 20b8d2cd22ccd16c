/*
 * Tests the 1-bit bitmap conversion in both directions. WriteRun loads an image at &4000 and
 * writes it as a picture 192 pixels wide. Each image byte becomes one column of eight pixels, with
 * bit 0 as the top pixel and a set bit drawn dark; each band of 192 bytes fills eight rows.
 * BmpFile builds input files field by field, including core headers, top-down heights and false
 * file sizes. ReadRun reads those files back, with /adr values standing for the start and execute
 * addresses. The round-trip and reject tables also check the console messages the code prints,
 * spelling included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/input_dispatch.h"
#include "image/bitmap_format.h"
#include "test_support.h"

namespace {

// The colour follows the run's conversion, as it does for the tool's "/bmp" and "/bmpm".
OutputResult writeBitmapConversion(RunParts &run) {
  // Passes the run's own conversion name, so a WriteRun made with "mono" writes the mono palette.
  return writeConversion(run, run.settings.conversion->name);
}

using Bytes = std::vector<std::uint8_t>;

// Writes the low size bytes of v little-endian: v=830 with size 4 gives 3E 03 00 00.
void putLe(Bytes &b, std::size_t at, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

/// A 1-bit bitmap file as another program might write it.
struct BmpFile {
  std::uint32_t width = 16;
  std::uint32_t height = 8;
  std::uint32_t bitsPerPixel = 1;
  std::uint32_t infoSize = 40;
  std::array<std::uint8_t, 3> palette0{0, 0, 0};
  std::array<std::uint8_t, 3> palette1{0xFF, 0xFF, 0xFF};
  Bytes rows; ///< pixel data, bottom row first, rows already padded
  std::optional<std::uint32_t> fileSize;

  // The pixel offset is 14+12+6=32 for a core header, which has two 3-byte palette entries, and
  // 14+40+8=62 for a 40-byte header, which has two 4-byte entries.
  Bytes bytes() const {
    const bool core = infoSize == 12;
    const std::size_t offset = core ? 14 + 12 + 6 : 14 + 40 + 8;
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The file-size field defaults to the true length; setting fileSize lets a test write a header
    // that disagrees with the data that follows.
    putLe(b, 2, fileSize.value_or(static_cast<std::uint32_t>(offset + rows.size())), 4);
    putLe(b, 10, static_cast<std::uint32_t>(offset), 4);
    putLe(b, 14, infoSize, 4);
    if (core) {
      putLe(b, 18, width, 2);
      putLe(b, 20, height, 2);
      putLe(b, 22, 1, 2);
      putLe(b, 24, bitsPerPixel, 2);
    } else {
      putLe(b, 18, width, 4);
      putLe(b, 22, height, 4);
      putLe(b, 26, 1, 2);
      putLe(b, 28, bitsPerPixel, 2);
      // Only the 40-byte header has an image-size field, at offset 34.
      putLe(b, 34, static_cast<std::uint32_t>(rows.size()), 4);
    }
    // Palette index 0 is written first and index 1 one entry later, so the entry size decides
    // where index 1 begins.
    const std::size_t palette = core ? 26 : 54;
    const std::size_t entry = core ? 3 : 4;
    for (std::size_t i = 0; i < 3; ++i) {
      b[palette + i] = palette0[i];
      b[palette + entry + i] = palette1[i];
    }
    b.insert(b.end(), rows.begin(), rows.end());
    // Short core files are padded so that the fixed 62-byte header read succeeds.
    if (b.size() < 62) b.resize(62, 0);
    return b;
  }
};

/// 16 x 8 pixels with dark pixels at (0,0), (15,7) and (9,3); padding bytes are junk.
Bytes sixteenByEightRows(bool darkIsOne) {
  // Each 16-pixel row takes 2 bytes of pixels and is padded to 4; the padding is filled with 0x5A
  // and 0xA5 so that a reader which drew it would fail the comparison.
  Bytes rows(8 * 4, 0);
  for (std::size_t r = 0; r < 8; ++r) {
    rows[r * 4] = rows[r * 4 + 1] = 0xFF;
    rows[r * 4 + 2] = 0x5A;
    rows[r * 4 + 3] = 0xA5;
  }
  // Rows are stored bottom first, so stored row 7 is y = 0, and clearing bit 7 of its first byte
  // makes x = 0 use palette index 0.
  rows[7 * 4 + 0] &= 0x7F; // y = 0, x = 0
  rows[0 * 4 + 1] &= 0xFE; // y = 7, x = 15
  // Stored row 4 is y = 3, and byte 1 covers x = 8 to 15, so clearing bit 6 (mask 0xBF) marks x =
  // 9.
  rows[4 * 4 + 1] &= 0xBF; // y = 3, x = 9
  // Only the two pixel bytes of each row are inverted, so the padding stays the same in both
  // variants.
  if (darkIsOne) {
    for (std::size_t r = 0; r < 8; ++r) {
      rows[r * 4] = static_cast<std::uint8_t>(~rows[r * 4]);
      rows[r * 4 + 1] = static_cast<std::uint8_t>(~rows[r * 4 + 1]);
    }
  }
  return rows;
}

// The expected image holds one byte per column with bit y set for each dark pixel: (0,0) gives
// 0x01 in byte 0, (15,7) gives 0x80 in byte 15, and (9,3) gives 0x08 in byte 9.
Bytes sixteenByEightImage() {
  Bytes image(16, 0);
  image[0] = 0x01;
  image[15] = 0x80;
  image[9] = 0x08;
  return image;
}

struct ReadRun : TestRun {
  // The addresses fill the same settings slots as /adr, in order; the tests use the first as the
  // start and the second as the execute address.
  explicit ReadRun(const Bytes &file, const std::vector<std::uint32_t> &addresses = {}) {
    platform.files["in.bmp"] = file;
    for (std::uint32_t a : addresses)
      run.settings.addresses[run.settings.addressCount++] = a;
    run.input = platform.open("in.bmp", OpenMode::readBinary);
  }
  int read() { return readImage(run, "bitmap"); }
  Bytes image() const {
    return Bytes(run.image.data.begin(), run.image.data.begin() + run.image.length);
  }
};

struct WriteRun : TestRun {
  WriteRun(const Bytes &image, std::string_view kind = "bitmap") {
    // All writer tests load at &4000, and bitmapAddress values are set against that start.
    loadImage(run, 0x4000, image);
    run.settings.conversion = &imageFormat(kind);
    run.outputName = "out.bmp";
    run.output = platform.open("out.bmp", OpenMode::writeBinary);
  }
  const Bytes &file() { return platform.files["out.bmp"]; }
};

/// The 62-byte header of the 192-pixel-wide picture, field by field.
Bytes headerTemplate(std::uint32_t fileSize, std::uint32_t height, std::uint32_t pixelBytes) {
  Bytes h(62, 0);
  h[0] = 'B';
  h[1] = 'M';
  putLe(h, 2, fileSize, 4);
  putLe(h, 10, 62, 4);
  putLe(h, 14, 40, 4);
  putLe(h, 18, 192, 4);
  putLe(h, 22, height, 4);
  putLe(h, 26, 1, 2);
  putLe(h, 28, 1, 2);
  putLe(h, 34, pixelBytes, 4);
  putLe(h, 38, 3780, 4);
  putLe(h, 42, 3780, 4);
  putLe(h, 58, 0x00FFFFFF, 4);
  return h;
}

// 768 bytes fill four bands of 192 columns, so the picture is 32 rows of 24 bytes and the file is
// 62+768=830 bytes long. Unset pixels are stored as 1 bits (0xFF), and rows are written bottom
// first, so y becomes file row 31-y.
TEST(BitmapWriter, SmallImageGives192By32) {
  Bytes image(768, 0);
  image[0] = 0x01;   // top-left pixel
  image[191] = 0x80; // row 7 of the rightmost column
  image[192] = 0x02; // second band, row 9 of column 0
  WriteRun t(image);
  EXPECT_EQ(writeBitmapConversion(t.run), OutputResult::written);
  EXPECT_EQ(t.platform.out, "Pixel Size = 192 x 32\nBmp File Created.\n");

  Bytes expected = headerTemplate(830, 32, 768);
  ASSERT_EQ(expected.size(), 62u);
  Bytes pixels(768, 0xFF);
  // The top-left pixel is y = 0, so it lands in file row 31, byte 0, bit 7; column 191 row 7 lands
  // in file row 24, byte 23, bit 0; band 2 column 0 row 9 lands in file row 22.
  pixels[31 * 24] = 0x7F;
  pixels[24 * 24 + 23] = 0xFE;
  pixels[22 * 24] = 0x7F;
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  EXPECT_EQ(t.file(), expected);
}

// A 769th byte needs a fifth band, which the writer rounds up to 64 rows, giving 62+64*24=1598
// bytes. Byte 768 is column 0 of the band that covers rows 32 to 39.
TEST(BitmapWriter, ImageAbove768BytesGives192By64) {
  Bytes image(769, 0);
  image[768] = 0xFF;
  WriteRun t(image);
  EXPECT_EQ(writeBitmapConversion(t.run), OutputResult::written);
  EXPECT_EQ(t.platform.out, "Pixel Size = 192 x 64\nBmp File Created.\n");
  Bytes expected = headerTemplate(1598, 64, 1536);
  Bytes pixels(1536, 0xFF);
  for (std::size_t y = 32; y < 40; ++y)
    pixels[(63 - y) * 24] = 0x7F;
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  EXPECT_EQ(t.file(), expected);
}

// Mono changes only palette index 1, in the BMP blue, green, red, reserved byte order; index 0
// stays black, and a 10-byte image still gives the 830-byte file.
TEST(BitmapWriter, MonoReplacesTheLightColour) {
  WriteRun t(Bytes(10, 0), "mono");
  EXPECT_EQ(writeBitmapConversion(t.run), OutputResult::written);
  EXPECT_EQ(t.platform.out, "Pixel Size = 192 x 32\nBmp(mono) File Created.\n");
  ASSERT_EQ(t.file().size(), 830u);
  EXPECT_EQ(Bytes(t.file().begin() + 54, t.file().begin() + 62),
            (Bytes{0, 0, 0, 0, 0x8F, 0xBF, 0xBF, 0}));
}

// Drawing starts at bitmapAddress, so byte 192 becomes the top-left column and byte 0, though
// 0xFF, is not drawn at all.
TEST(BitmapWriter, BitmapAddressChoosesTheFirstDrawnByte) {
  Bytes image(400, 0);
  image[0] = 0xFF;
  image[192] = 0x01;
  WriteRun t(image);
  t.run.settings.bitmapAddress = 0x4000 + 192;
  EXPECT_EQ(writeBitmapConversion(t.run), OutputResult::written);
  Bytes pixels(t.file().begin() + 62, t.file().end());
  Bytes expected(768, 0xFF);
  expected[31 * 24] = 0x7F;
  EXPECT_EQ(pixels, expected);
}

// An address one past the 16-byte image draws no bytes, so every pixel stays light.
TEST(BitmapWriter, AddressOutsideTheImage) {
  WriteRun beyond(Bytes(16, 0xFF));
  beyond.run.settings.bitmapAddress = 0x4010;
  EXPECT_EQ(writeBitmapConversion(beyond.run), OutputResult::written);
  EXPECT_EQ(Bytes(beyond.file().begin() + 62, beyond.file().end()), Bytes(768, 0xFF));

  // An address below the image start is moved up to the start, so the 0xFF bytes make the top file
  // row's first bytes fully dark.
  WriteRun below(Bytes(16, 0xFF));
  below.run.settings.bitmapAddress = 0x100;
  EXPECT_EQ(writeBitmapConversion(below.run), OutputResult::written);
  // Drawing starts at the image start: its first byte is the top-left column.
  EXPECT_EQ(below.file()[62 + 31 * 24], 0x00);
}

// WriteRun opened the output before the limit was set, so it is opened again here. A 100-byte cap
// on an 830-byte file must make the writer report the failure and remove the file.
TEST(BitmapWriter, LostWriteIsReportedInsteadOfCreated) {
  WriteRun t(Bytes(16, 0));
  t.platform.writeLimit["out.bmp"] = 100;
  t.run.output = t.platform.open("out.bmp", OpenMode::writeBinary);
  EXPECT_EQ(writeBitmapConversion(t.run), OutputResult::notWritten);
  EXPECT_EQ(t.platform.out, "File Write Error.\n");
  EXPECT_FALSE(t.platform.hasFile("out.bmp"));
}

// A 700-byte image comes back padded with zeros to the 768 bytes its picture holds, while 1536
// bytes fill 64 rows exactly. The two addresses set the start and execute address.
TEST(BitmapRoundTrip, WrittenBitmapsReadBackToTheDrawnBytes) {
  for (const auto kind : {"bitmap", "mono"}) {
    for (const std::size_t size : {std::size_t{700}, std::size_t{1536}}) {
      Bytes image(size);
      for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
      WriteRun w(image, kind);
      ASSERT_EQ(writeBitmapConversion(w.run), OutputResult::written);

      ReadRun r(w.file(), {0x2000, 0x2010});
      ASSERT_EQ(r.read(), 0);
      const std::size_t picture = size > 768 ? 1536 : 768;
      Bytes expected = image;
      expected.resize(picture, 0);
      EXPECT_EQ(r.image(), expected);
      EXPECT_EQ(r.run.image.start, 0x2000u);
      EXPECT_EQ(r.run.image.end, 0x2000u + picture - 1);
      EXPECT_EQ(r.run.image.execute, 0x2010u);
    }
  }
}

/// The same picture stored top row first, as a negative height says.
BmpFile storedTopDown(const BmpFile &file) {
  BmpFile flipped = file;
  // Rows are padded to whole 32-bit words, so width 33 takes 8 bytes per row and width 1 takes 4.
  const std::size_t rowBytes = (file.width + 31) / 32 * 4;
  for (std::size_t r = 0; r < file.height; ++r)
    std::copy_n(file.rows.begin() + static_cast<std::ptrdiff_t>((file.height - 1 - r) * rowBytes),
                rowBytes, flipped.rows.begin() + static_cast<std::ptrdiff_t>(r * rowBytes));
  // The negative height is stored as its 32-bit two's complement, so 8 becomes 0xFFFFFFF8.
  flipped.height = static_cast<std::uint32_t>(-static_cast<std::int64_t>(file.height));
  return flipped;
}

TEST(BitmapReader, TopDownRowsReadLikeTheSamePictureStoredBottomUp) {
  // Widths with and without row padding, heights with and without a partial band.
  for (const std::uint32_t width : {1u, 16u, 33u, 192u}) {
    for (const std::uint32_t height : {1u, 8u, 13u, 64u}) {
      BmpFile bottomUp;
      bottomUp.width = width;
      bottomUp.height = height;
      bottomUp.rows.resize((width + 31) / 32 * 4 * height);
      // The seed depends on the shape, so each width and height pair gets different pixel bytes.
      std::uint32_t x = width * 131 + height;
      for (auto &b : bottomUp.rows) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
      }
      ReadRun normal(bottomUp.bytes(), {0x3000, 0x3001});
      ASSERT_EQ(normal.read(), 0);
      ReadRun topDown(storedTopDown(bottomUp).bytes(), {0x3000, 0x3001});
      ASSERT_EQ(topDown.read(), 0) << width << " x " << height;
      EXPECT_EQ(topDown.image(), normal.image()) << width << " x " << height;
      EXPECT_EQ(topDown.run.image.start, 0x3000u);
      EXPECT_EQ(topDown.run.image.end, normal.run.image.end);
      EXPECT_EQ(topDown.run.image.execute, 0x3001u);
      // A top-down file prints its height with the minus sign, as stored.
      EXPECT_EQ(topDown.platform.out, "Pixel Size = " + std::to_string(width) + " x -" +
                                          std::to_string(height) + "\nColor = 1\n");
    }
  }
}

// The core header holds the height in 16 bits with no sign, so 0xFFF8 is read as 65528 rows. Eight
// stored rows cannot fill that, and the file is rejected with result 1.
TEST(BitmapReader, CoreHeaderHeightIsNeverTopDown) {
  // The 12-byte header holds an unsigned 16-bit height: 0xFFF8 is a tall picture.
  BmpFile file;
  file.infoSize = 12;
  file.width = 1;
  file.height = 0xFFF8;
  file.rows = sixteenByEightRows(false);
  ReadRun t(file.bytes());
  EXPECT_EQ(t.read(), 1);
  EXPECT_EQ(t.platform.out, "Pixel Size = 1 x 65528\nColor = 1\nIlligal bitmap data file.\n");
}

// Whichever palette entry is darker counts as the dark pixel, so the normal file and its inverted
// twin give the same image. With a single address the execute address is 0.
TEST(BitmapReader, PaletteDecidesTheDarkIndex) {
  BmpFile normal;
  normal.rows = sixteenByEightRows(false);
  BmpFile inverse;
  inverse.palette0 = {0xFF, 0xFF, 0xFF};
  inverse.palette1 = {0, 0, 0};
  inverse.rows = sixteenByEightRows(true);
  for (const BmpFile &file : {normal, inverse}) {
    ReadRun t(file.bytes(), {0x100});
    ASSERT_EQ(t.read(), 0);
    EXPECT_EQ(t.platform.out, "Pixel Size = 16 x 8\nColor = 1\n");
    EXPECT_EQ(t.image(), sixteenByEightImage());
    EXPECT_EQ(t.run.image.start, 0x100u);
    EXPECT_EQ(t.run.image.end, 0x10Fu);
    EXPECT_EQ(t.run.image.execute, 0u);
  }
}

// With equal brightness, index 1 counts as dark, which is why the rows are built with dark pixels
// as 1 bits.
TEST(BitmapReader, EqualBrightnessTakesIndexOneAsDark) {
  BmpFile file;
  file.palette0 = {0x80, 0x80, 0x80};
  file.palette1 = {0x80, 0x80, 0x80};
  file.rows = sixteenByEightRows(true);
  ReadRun t(file.bytes());
  ASSERT_EQ(t.read(), 0);
  EXPECT_EQ(t.image(), sixteenByEightImage());
}

// The core header has 3-byte palette entries at offset 26; both palette orders must still find the
// dark index.
TEST(BitmapReader, CoreHeaderWithThreeBytePalette) {
  BmpFile file;
  file.infoSize = 12;
  file.rows = sixteenByEightRows(false);
  ReadRun t(file.bytes());
  ASSERT_EQ(t.read(), 0);
  EXPECT_EQ(t.platform.out, "Pixel Size = 16 x 8\nColor = 1\n");
  EXPECT_EQ(t.image(), sixteenByEightImage());

  BmpFile inverse = file;
  inverse.palette0 = {0xFF, 0xFF, 0xFF};
  inverse.palette1 = {0, 0, 0};
  inverse.rows = sixteenByEightRows(true);
  ReadRun u(inverse.bytes());
  ASSERT_EQ(u.read(), 0);
  EXPECT_EQ(u.image(), sixteenByEightImage());
}

// Stored rows are bottom first: the first, 0xFE, is y = 2, and its clear bit 0 is x = 7, giving
// bit 2 in byte 7; the last, 0x7F, is y = 0 at x = 0. The band is still eight columns wide.
TEST(BitmapReader, PartialBandIsKept) {
  // 8 x 3: the three rows fill the top of one band of 8 bytes.
  BmpFile file;
  file.width = 8;
  file.height = 3;
  file.rows = {0xFE, 0, 0, 0, 0xFF, 0, 0, 0, 0x7F, 0, 0, 0};
  ReadRun t(file.bytes());
  ASSERT_EQ(t.read(), 0);
  Bytes expected(8, 0);
  expected[0] = 0x01; // (0, 0)
  expected[7] = 0x04; // (7, 2)
  EXPECT_EQ(t.image(), expected);
}

// A picture of width 0 has no columns, so even a huge height reads as success with an empty image.
TEST(BitmapReader, EmptyPictureLeavesAnEmptyImage) {
  BmpFile file;
  file.width = 0;
  file.height = 0x7FFFFFFF;
  file.rows = {0};
  ReadRun t(file.bytes());
  EXPECT_EQ(t.read(), 0);
  EXPECT_EQ(t.run.image.length, 0u);
}

struct RejectCase {
  const char *name;
  Bytes file;
  std::vector<std::uint32_t> addresses;
  std::string out;
};

// Worked numbers: 192 x 64 needs 1536 bytes, and &FF00 + 1536 = 66816, which is past the 16-bit
// space; a file size equal to the pixel offset leaves no pixel data; 62+33 and 62+31 miss the 32
// row bytes in either direction; a 61-byte file cannot fill the 62-byte header; an info size of 16
// is neither 12 nor 40.
TEST(BitmapReader, RejectedFilesPrintTheirMessage) {
  BmpFile good;
  good.rows = sixteenByEightRows(false);

  BmpFile deep = good;
  deep.bitsPerPixel = 24;
  Bytes badSignature = good.bytes();
  badSignature[1] = 'X';
  Bytes shortFile = good.bytes();
  shortFile.resize(61);
  BmpFile badInfo = good;
  badInfo.infoSize = 16;
  BmpFile topDown = good;
  topDown.width = 192;
  topDown.height = static_cast<std::uint32_t>(-64);
  BmpFile topDownShort = good;
  topDownShort.height = static_cast<std::uint32_t>(-16);
  BmpFile large = good;
  large.width = 192;
  large.height = 64;
  BmpFile sizeNotAboveOffset = good;
  sizeNotAboveOffset.fileSize = 62;
  BmpFile claimsMore = good;
  claimsMore.fileSize = 62 + 33;
  BmpFile huge = good;
  huge.fileSize = 0xFFFFFFFF;
  BmpFile claimsFewerThanRows = good;
  claimsFewerThanRows.fileSize = 62 + 31;
  Bytes truncated = good.bytes();
  truncated.resize(62 + 20);

  const std::string illegal = "Illigal bitmap data file.\n";
  const std::string sized = "Pixel Size = 16 x 8\nColor = 1\n";
  const RejectCase cases[] = {
      {"24 bits", deep.bytes(), {}, "Pixel Size = 16 x 8\nColor = 24\n" + illegal},
      {"signature", badSignature, {}, illegal},
      {"short header", shortFile, {}, illegal},
      {"info size", badInfo.bytes(), {}, illegal},
      {"file size not above offset", sizeNotAboveOffset.bytes(), {}, illegal},
      {"top-down, too high an address",
       topDown.bytes(),
       {0xFF00},
       "Pixel Size = 192 x -64\nColor = 1\n"
       "Buffer over flow.(66816)\n"},
      {"top-down, fewer rows than the height",
       topDownShort.bytes(),
       {},
       "Pixel Size = 16 x -16\nColor = 1\n" + illegal},
      {"too high an address",
       large.bytes(),
       {0xFF00},
       "Pixel Size = 192 x 64\nColor = 1\n"
       "Buffer over flow.(66816)\n"},
      {"address", good.bytes(), {0x10000}, "Illigal Address. 65536\n"},
      {"pixel data beyond the file", claimsMore.bytes(), {}, sized + illegal},
      {"huge pixel data", huge.bytes(), {}, sized + illegal},
      {"pixel data shorter than the rows", claimsFewerThanRows.bytes(), {}, sized + illegal},
      {"truncated file", truncated, {}, sized + illegal},
  };
  // Every rejected file returns 1 and prints only its own message; the size lines appear only when
  // the header got that far.
  for (const auto &c : cases) {
    ReadRun t(c.file, c.addresses);
    EXPECT_EQ(t.read(), 1) << c.name;
    EXPECT_EQ(t.platform.out, c.out) << c.name;
  }
}

// bitmapHeader must match the expected header byte for byte for the 192 x 32 picture.
TEST(BitmapHeader, FieldsOfTheTemplate) {
  const auto h = bitmapHeader(192, 32, 768);
  EXPECT_EQ(Bytes(h.begin(), h.end()), headerTemplate(830, 32, 768));
}

} // namespace
