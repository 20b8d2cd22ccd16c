/*
 * Converts between memory images and 1-bit bitmaps in which each image byte is a vertical strip of
 * 8 pixels, bit 0 on top. writeBitmap lays the image out as a 192-pixel-wide picture of 32 or 64
 * rows behind the 62-byte header from bitmapHeader. readBitmap checks the header, the room left in
 * the address space and the bytes the stream holds before it reads any rows. It then sets one
 * image bit per dark pixel, taking rows bottom first unless the height is negative.
 */
#include "image/bitmap_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <new>
#include <vector>

namespace {

// Fourteen bytes of file header, a 40-byte info header and two 4-byte palette entries; the reader
// reads this many even when the file has the 12-byte core header.
constexpr std::size_t headerBytes = 62;
constexpr std::uint32_t pictureWidth = 192;
// 24 bytes, already a multiple of 4, so the rows written need no padding.
constexpr std::uint32_t pictureRowBytes = pictureWidth / 8;
constexpr std::uint32_t smallPictureBytes = 768;  // 192 x 32
constexpr std::uint32_t largePictureBytes = 1536; // 192 x 64

void putLe16(std::array<std::uint8_t, headerBytes> &h, std::size_t at, std::uint32_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::array<std::uint8_t, headerBytes> &h, std::size_t at, std::uint32_t v) {
  putLe16(h, at, v);
  putLe16(h, at + 2, v >> 16);
}

std::uint32_t le16(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t *p) {
  return le16(p) | le16(p + 2) << 16;
}

std::uint32_t brightness(const std::uint8_t *entry) {
  return std::uint32_t{entry[0]} + entry[1] + entry[2];
}

/// Size of the whole stream, or -1 when it cannot be told; leaves the position undefined.
std::int64_t streamSize(ByteStream &stream) {
  if (!stream.seek(0, SeekFrom::end)) return -1;
  return stream.tell();
}

LoadResult illegalFile(Console &console) {
  console.say("Illigal bitmap data file.\n");
  return LoadResult::failed;
}

} // namespace

std::array<std::uint8_t, 62> bitmapHeader(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t pixelBytes) {
  std::array<std::uint8_t, headerBytes> h{};
  h[0] = 'B';
  h[1] = 'M';
  putLe32(h, 2, pixelBytes + static_cast<std::uint32_t>(headerBytes));
  putLe32(h, 10, static_cast<std::uint32_t>(headerBytes));
  putLe32(h, 14, 40);
  putLe32(h, 18, width);
  putLe32(h, 22, height);
  putLe16(h, 26, 1);
  putLe16(h, 28, 1);
  putLe32(h, 34, pixelBytes);
  putLe32(h, 38, 3780);
  putLe32(h, 42, 3780);
  // Palette entry 0 black, entry 1 white: dark pixels take index 0.
  h[58] = h[59] = h[60] = 0xFF;
  return h;
}

bool isLargeBitmap(const MemoryImage &image) {
  return image.length > smallPictureBytes;
}

void writeBitmap(const MemoryImage &image, const BitmapLayout &layout, ByteStream &out) {
  const bool mono = layout.mono;
  const std::uint32_t drawFrom = std::max(layout.drawFrom, image.start);

  // The size follows the whole image, wherever drawing begins.
  const bool large = isLargeBitmap(image);
  const std::uint32_t height = large ? 64 : 32;
  const std::uint32_t pixelBytes = large ? largePictureBytes : smallPictureBytes;

  auto header = bitmapHeader(pictureWidth, height, pixelBytes);
  if (mono) {
    header[58] = 0x8F;
    header[59] = 0xBF;
    header[60] = 0xBF;
  }
  out.writeRaw(header.data(), header.size());

  // Every pixel starts as index 1, white in the default palette, and only set image bits clear
  // theirs to index 0.
  std::vector<std::uint8_t> pixels(pixelBytes, 0xFF);
  const std::uint64_t skip = drawFrom - image.start;
  // Stops at the picture's end or the image's end: a short image leaves the rest white and a long
  // one is cut. Example: skip 0 and o = 200 give x = 8 and band 1; bit 3 is y = 11, stored row 20
  // of a 32-row picture, byte 481, mask 0x80.
  for (std::uint32_t o = 0; o < pixelBytes && skip + o < image.length; ++o) {
    const std::uint8_t byte = image.data[static_cast<std::size_t>(skip + o)];
    const std::uint32_t x = o % pictureWidth;
    for (std::uint32_t b = 0; b < 8; ++b) {
      if ((byte >> b & 1) == 0) continue;
      const std::uint32_t y = 8 * (o / pictureWidth) + b;
      const std::uint32_t storedRow = height - 1 - y;
      pixels[storedRow * pictureRowBytes + x / 8] &= static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
    }
  }
  out.writeRaw(pixels.data(), pixels.size());
}

LoadResult readBitmap(ByteStream &in, Console &console, const LoadAddresses &addresses,
                      MemoryImage &image) {
  image.start = addresses.count >= 1 ? addresses.values[0] : 0;
  image.execute = addresses.count >= 2 ? addresses.values[1] : 0;
  if (image.start > 0xFFFF) {
    console.say("Illigal Address. %u\n", image.start);
    return LoadResult::failed;
  }

  std::uint8_t h[headerBytes];
  if (in.read(h, headerBytes) != headerBytes || h[0] != 'B' || h[1] != 'M')
    return illegalFile(console);
  const std::uint32_t fileSize = le32(h + 2);
  const std::uint32_t dataOffset = le32(h + 10);
  const std::uint32_t infoSize = le32(h + 14);
  // The pixel data must start after the info header and before the declared end of the file.
  if ((infoSize != 40 && infoSize != 12) || infoSize > dataOffset || fileSize <= dataOffset)
    return illegalFile(console);

  const bool core = infoSize == 12;
  const std::uint32_t width = core ? le16(h + 18) : le32(h + 18);
  const std::uint32_t storedHeight = core ? le16(h + 20) : le32(h + 22);
  // A negative height in the Windows header: the rows are stored top row first.
  const bool topDown = !core && storedHeight >= 0x80000000u;
  // Example: a stored height of 0xFFFFFFE0 reads as -32, so there are 32 rows, top row first.
  const std::uint64_t height = topDown ? 0x100000000u - storedHeight : storedHeight;
  const std::uint32_t bitsPerPixel = core ? le16(h + 24) : le16(h + 28);
  const std::size_t palette = core ? 26 : 54;
  // Three-byte palette entries when exactly two of them fit between header and pixel data.
  const bool tripleEntries = std::int64_t{dataOffset} - infoSize - 14 == 6;
  const std::uint8_t *entry0 = h + palette;
  const std::uint8_t *entry1 = h + palette + (tripleEntries ? 3 : 4);

  console.say("Pixel Size = %d x %d\nColor = %d\n", static_cast<int>(width),
              static_cast<int>(storedHeight), static_cast<int>(bitsPerPixel));
  if (bitsPerPixel != 1) return illegalFile(console);

  // Every band of 8 rows takes width bytes; a last partial band counts as a whole one, so no
  // pixel row is lost.
  const std::uint64_t bands = (height + 7) / 8;
  const std::uint64_t capacity = std::uint64_t{width} * bands;
  // Example: width 192 and 64 rows give 8 bands of 192 bytes, 1536 in all, and these must fit
  // between the start and the end of the address space.
  if (addressSpace - image.start < capacity) {
    console.say("Buffer over flow.(%" PRIu64 ")\n", image.start + capacity);
    return LoadResult::failed;
  }

  // From here width x height is small: the rows need at most a few MiB.
  const std::uint64_t rowBytes = (std::uint64_t{width} + 31) / 32 * 4;
  const std::uint64_t rowsNeed = rowBytes * height;
  const std::uint64_t declared = fileSize - dataOffset;
  if (declared < rowsNeed) return illegalFile(console);
  // Pixel data the file does not hold cannot be read; anything beyond the rows is not needed.
  if (const std::int64_t actual = streamSize(in);
      actual >= 0 && static_cast<std::uint64_t>(actual) < std::uint64_t{dataOffset} + declared)
    return illegalFile(console);

  std::vector<std::uint8_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(rowsNeed));
  } catch (const std::bad_alloc &) {
    console.say("Read Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  // streamSize leaves the position undefined, and the pixel data starts at dataOffset rather than
  // after the header bytes read, so the stream is positioned again.
  if (!in.seek(dataOffset, SeekFrom::begin) || in.read(pixels.data(), pixels.size()) != rowsNeed)
    return illegalFile(console);

  // A width or height of 0 gives capacity 0: nothing is allocated and the loop below reads no row.
  if (capacity != 0 && !image.allocate(static_cast<std::uint32_t>(capacity))) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }

  // The darker of the two palette entries, by the sum of its three colour bytes; on a tie, index 1
  // counts as dark.
  const std::uint32_t darkIndex = brightness(entry0) < brightness(entry1) ? 0 : 1;
  for (std::uint64_t y = 0; y < height && width != 0; ++y) {
    const std::uint8_t *row = pixels.data() + (topDown ? y : height - 1 - y) * rowBytes;
    std::uint8_t *band = image.data.data() + (y / 8) * width;
    const auto mask = static_cast<std::uint8_t>(1u << (y % 8));
    for (std::uint64_t x = 0; x < width; ++x) {
      // Pixels are packed most significant bit first, so x = 9 is bit 6 of row byte 1.
      const std::uint32_t index = row[x / 8] >> (7 - x % 8) & 1;
      if (index == darkIndex) band[x] |= mask;
    }
  }

  image.length = static_cast<std::uint32_t>(capacity);
  image.end = image.start + image.length - 1;
  return LoadResult::loaded;
}
