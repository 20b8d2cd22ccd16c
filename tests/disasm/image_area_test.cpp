/*
 * Tests how a Bits data area becomes a one-bit BMP file named by an INCBIN line, and when it falls
 * back to one "DB &B" line per byte. Each area byte is one pixel column of eight rows, with bit
 * 0x01 on top. With an element size, the bytes wrap into bands of that many columns, stacked
 * downward. ImageRun loads the bytes at 1A00, marks them as one Bits area and writes the whole
 * image, while expectedHeader rebuilds the 62 header bytes so that whole files can be compared.
 */
#include <gtest/gtest.h>

#include <random>

#include "disasm/data_area_output.h"
#include "disasm/image_area.h"
#include "writer_test_support.h"

namespace {

// Reads a little-endian 32-bit value starting at at; the top byte is cast first so that shifting
// it by 24 does not go through a signed int.
std::uint32_t le32(const std::vector<std::uint8_t> &bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

/// A Bits area over the whole image at 1A00, written with "/img".
struct ImageRun : OutputRun {
  // An elementSize of 0 keeps the whole area in a single band; plain mode with imageFiles on gives
  // a bare INCBIN line for a picture area.
  ImageRun(std::vector<std::uint8_t> bytes, std::uint32_t elementSize = 0) {
    run.settings.sourceMode = SourceMode::plain;
    run.settings.imageFiles = true;
    loadImage(run, 0x1A00, bytes);
    run.areas.add(DataAreaKind::Bits, 0x1A00, static_cast<std::uint32_t>(bytes.size()),
                  elementSize);
  }
  std::string writeAll() {
    // Writes every byte of the loaded image, from offset 0 to the last, so the captured text is
    // the area's whole output.
    writeDataRange(run, 0, static_cast<std::int64_t>(run.image.length) - 1);
    return text();
  }
};

std::vector<std::uint8_t> expectedHeader(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t pixelBytes) {
  // The file size counts the 62 header bytes plus the pixel rows; for 192 pixel bytes it is 254.
  const std::uint32_t fileSize = pixelBytes + 62;
  auto le = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{
        static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  };
  // BMP fields, all little-endian: signature, file size, a zero reserved word, pixel offset 62,
  // info size 40, width and height; a positive height stores the bottom row first.
  std::vector<std::uint8_t> h = {'B', 'M'};
  for (std::uint32_t v : {fileSize, 0u, 62u, 40u, width, height}) {
    auto b = le(v);
    h.insert(h.end(), b.begin(), b.end());
  }
  h.insert(h.end(), {1, 0, 1, 0});
  for (std::uint32_t v : {0u, pixelBytes, 3780u, 3780u, 0u, 0u}) {
    auto b = le(v);
    h.insert(h.end(), b.begin(), b.end());
  }
  // Palette index 0 is black and index 1 is white, so a clear bit is a dark pixel and a set bit a
  // light one.
  h.insert(h.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  return h;
}

TEST(ImageArea, UnlabelledAreaGivesImgFileWithOneBandOfPixels) {
  std::vector<std::uint8_t> bytes(192, 0);
  bytes[0] = 0x01;   // top pixel of column 0
  bytes[1] = 0x80;   // bottom pixel of column 1
  bytes[191] = 0xFF; // the whole rightmost column
  ImageRun t(bytes);
  EXPECT_EQ(t.writeAll(), crlf("\tINCBIN(Img1A00.bmp)\n"));

  // Width 192 gives one column per byte; with no element size there is one band, so height is 8
  // and each row is 192 / 8 = 24 bytes, already a multiple of four.
  std::vector<std::uint8_t> expected = expectedHeader(192, 8, 192);
  ASSERT_EQ(expected.size(), 62u);
  // Set source bits become clear pixel bits, so the untouched background is all 0xFF.
  std::vector<std::uint8_t> pixels(192, 0xFF); // 8 rows of 24 bytes, bottom row first
  // Byte 0 bit 0x01 is the top row, which is stored last at row 7; column 0 is the high bit, so
  // 0xFF without 0x80 gives 0x7F.
  pixels[7 * 24] = 0x7F;
  // Byte 1 bit 0x80 is the bottom row, which is stored first; column 1 is bit 0x40, so the byte is
  // 0xBF.
  pixels[0] = 0xBF;
  // Byte 191 fills column 191, the low bit of byte 23 in every row, giving 0xFE.
  for (int row = 0; row < 8; ++row)
    pixels[static_cast<std::size_t>(row * 24 + 23)] = 0xFE;
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  const auto &file = t.platform.files["Img1A00.bmp"];
  EXPECT_EQ(file.size(), 254u);
  EXPECT_EQ(file, expected);
  EXPECT_EQ(t.platform.out, "");
}

TEST(ImageArea, ElementSizeWrapsBytesIntoBands) {
  // 96 bytes 24 wide: 4 bands, 32 rows of 4 bytes.
  std::vector<std::uint8_t> bytes(96, 0);
  bytes[24] = 0x01; // band 1, column 0, top: row 8
  bytes[95] = 0x80; // band 3, column 23, bottom: row 31
  ImageRun t(bytes, 24);
  EXPECT_EQ(t.writeAll(), crlf("\tINCBIN(Img1A00.bmp)\n"));

  // Width 24 needs 3 bytes a row, padded to 4; 4 bands of 8 rows give height 32 and 128 pixel
  // bytes, so the file size is 62 + 128 = 190.
  std::vector<std::uint8_t> expected = expectedHeader(24, 32, 128);
  std::vector<std::uint8_t> pixels(128, 0xFF);
  // Row 8 from the top is stored as row 31 - 8 = 23, and column 0 is bit 0x80 of that row's first
  // byte.
  pixels[(31 - 8) * 4] = 0x7F;
  // Row 31 is stored first; column 23 is bit 0x80 >> 7 = 0x01 of byte 23 / 8 = 2.
  pixels[2] = 0xFE;
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  ASSERT_TRUE(t.platform.hasFile("Img1A00.bmp"));
  const auto &file = t.platform.files["Img1A00.bmp"];
  EXPECT_EQ(le32(file, 2), 190u);
  EXPECT_EQ(file, expected);
}

TEST(ImageArea, PartWithAPartialBandIsWrittenAsBitLines) {
  // 100 bytes 24 wide would need a padded fifth band, which reads back as 120 bytes.
  std::vector<std::uint8_t> bytes(100, 0);
  bytes[99] = 0x80;
  ImageRun t(bytes, 24);
  std::string lines;
  for (int i = 0; i < 99; ++i)
    lines += "\tDB\t&B00000000\n";
  lines += "\tDB\t&B10000000\n";
  EXPECT_EQ(t.writeAll(), crlf(lines));
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
}

TEST(ImageArea, LabelledAreaIsNamedAfterItsLabel) {
  ImageRun t(std::vector<std::uint8_t>(8, 0xAA));
  t.run.settings.sourceMode = SourceMode::listing;
  // Listing mode puts the address before both the label line and the INCBIN line, and the file
  // takes the label's name; 8 bytes make one band with 1-byte rows padded to 4, so the file is 62
  // + 4 * 8 bytes.
  ASSERT_EQ(addNamedLabel(t.run.labels, "LOGO", 0x1A00), 0);
  EXPECT_EQ(t.writeAll(), crlf("1A00: \t\t\t\tLOGO:\t\n"
                               "1A00: \t\t\t\t\tINCBIN(LOGO.bmp)\n"));
  ASSERT_TRUE(t.platform.hasFile("LOGO.bmp"));
  EXPECT_EQ(t.platform.files["LOGO.bmp"].size(), 62u + 4 * 8);
}

TEST(ImageArea, AreaOfExactly1536BytesIsAPicture) {
  ImageRun t(std::vector<std::uint8_t>(1536, 0));
  // 1536 bytes are still written as a picture; the 1537 bytes of the next test are not.
  EXPECT_EQ(t.writeAll(), crlf("\tINCBIN(Img1A00.bmp)\n"));
  EXPECT_EQ(t.platform.files["Img1A00.bmp"].size(), 62u + 1536);
}

/// Lines of an area of n zero bytes written as "&B" patterns.
std::string bitLines(std::size_t n) {
  std::string lines;
  for (std::size_t i = 0; i < n; ++i)
    lines += "\tDB\t&B00000000\n";
  return crlf(lines);
}

TEST(ImageArea, AreaOf1537BytesFallsBackToBitLines) {
  ImageRun t(std::vector<std::uint8_t>(1537, 0));
  EXPECT_EQ(t.writeAll(), bitLines(1537));
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
  EXPECT_EQ(t.platform.out, "");
}

TEST(ImageArea, PixelDataBeyondTheBufferFallsBackToBitLines) {
  // 1536 bytes 24 wide need 64 bands of 4-byte rows: 2048 bytes of pixel data.
  ImageRun t(std::vector<std::uint8_t>(1536, 0), 24);
  // Called directly, writeImageArea reports notWritten; the full write then gives bit lines and
  // prints no message.
  EXPECT_EQ(writeImageArea(t.run, 0, 1536, 24), OutputResult::notWritten);
  EXPECT_EQ(t.writeAll(), bitLines(1536));
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
  EXPECT_EQ(t.platform.out, "");
}

TEST(ImageArea, HugeElementSizeIsRefused) {
  ImageRun t(std::vector<std::uint8_t>(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(t.writeAll(), bitLines(4));
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
}

TEST(ImageArea, FileThatCannotBeCreatedFallsBackToBitLines) {
  ImageRun t(std::vector<std::uint8_t>(3, 0));
  // refuseOpen makes opening this name fail, which prints the "not crated" message and leaves bit
  // lines.
  t.platform.refuseOpen.insert("Img1A00.bmp");
  EXPECT_EQ(t.writeAll(), bitLines(3));
  EXPECT_EQ(t.platform.out, "Bitmap File [Img1A00.bmp] not crated.\n");
}

TEST(ImageArea, LostWriteDeletesTheFileAndFallsBackToBitLines) {
  ImageRun t(std::vector<std::uint8_t>(3, 0));
  // The platform takes only 40 bytes for this name, short of the 94 the file needs (62 + 8 rows of
  // 4 bytes); the partial file is removed.
  t.platform.writeLimit["Img1A00.bmp"] = 40;
  EXPECT_EQ(t.writeAll(), bitLines(3));
  EXPECT_EQ(t.platform.out, "Bitmap File [Img1A00.bmp] not crated.\n");
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
}

TEST(ImageArea, WithoutImageFilesBitsStayBitLines) {
  ImageRun t(std::vector<std::uint8_t>(2, 0));
  // With imageFiles off, a Bits area stays as bit lines even when a picture would fit.
  t.run.settings.imageFiles = false;
  EXPECT_EQ(t.writeAll(), bitLines(2));
  EXPECT_FALSE(t.platform.hasFile("Img1A00.bmp"));
}

// The text art and the bitmap are two drawings of one picture: for any bytes and element size,
// each "#" is a dark pixel of the bitmap and each "." a light one, row for row.
TEST(ImageArea, TextArtShowsThePixelsOfTheBitmap) {
  // A fixed seed makes the 200 rounds the same on every run.
  std::mt19937 random(26);
  for (int round = 0; round < 200; ++round) {
    const auto length = static_cast<std::uint32_t>(1 + random() % 300);
    // One round in three uses element size 0; the others use 0 to 39.
    const auto elementSize = static_cast<std::uint32_t>(random() % 3 == 0 ? 0 : random() % 40);
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t &b : bytes)
      b = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> bitmap = bitAreaBitmap(bytes.data(), length, elementSize);
    const std::vector<std::string> art = bitAreaArt(bytes.data(), length, elementSize);
    // Width and height are read from the BMP header at offsets 18 and 22.
    const std::uint32_t width = le32(bitmap, 18);
    const std::uint32_t height = le32(bitmap, 22);
    // Each row is padded to whole 32-bit words, so width 20 gives 4 bytes and width 40 gives 8.
    const std::uint32_t stride = (width + 31) / 32 * 4;
    ASSERT_EQ(art.size(), height);
    for (std::uint32_t y = 0; y < height; ++y) {
      // Rows are stored bottom first, so art row y is bitmap row height - 1 - y.
      const std::size_t rowStart = 62 + std::size_t{height - 1 - y} * stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        // Column x is bit 0x80 >> (x % 8) of byte x / 8, and a clear bit is dark.
        const bool dark = (bitmap[rowStart + x / 8] & (0x80 >> (x % 8))) == 0;
        // A last partial band's rows end at its last column; the bitmap is light beyond it.
        const char shown = x < art[y].size() ? art[y][x] : '.';
        ASSERT_EQ(shown, dark ? '#' : '.')
            << "length " << length << " element size " << elementSize << " at " << x << "," << y;
      }
    }
  }
}

TEST(ImageArea, TextArtGoesAfterTheLabelLineAndBeforeTheBytes) {
  // Bytes 01 and 80 make a two-column band: column 0 is dark on its top row and column 1 on its
  // bottom row.
  ImageRun t({0x01, 0x80});
  t.run.settings.imageFiles = false;
  t.run.settings.textArt = true;
  ASSERT_EQ(addNamedLabel(t.run.labels, "DOT", 0x1A00), 0);
  // The art follows the label line as one ';' line per pixel row, top row first, and is then
  // followed by the bytes' own bit lines.
  EXPECT_EQ(t.writeAll(), crlf("DOT:\t\n;#.\n;..\n;..\n;..\n;..\n;..\n;..\n;.#\n"
                               "\tDB\t&B00000001\n\tDB\t&B10000000\n"));
  // With "/img" the picture file takes the bytes' place; the art stays.
  ImageRun withFile({0x01, 0x80});
  // With no label, the art comes first and the file is named after the address.
  withFile.run.settings.textArt = true;
  EXPECT_EQ(withFile.writeAll(), crlf(";#.\n;..\n;..\n;..\n;..\n;..\n;..\n;.#\n"
                                      "\tINCBIN(Img1A00.bmp)\n"));
}

} // namespace
