#include "disasm/image_area.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap_format.h"
#include "platform/format.h"

namespace {

/// Largest area, and largest pixel data, written as a picture: a 192 x 64 bitmap.
constexpr std::uint64_t maxImageBytes = 1536;

} // namespace

PictureShape bitAreaShape(std::uint32_t length, std::uint32_t elementSize) {
  // Each byte is a column of 8 pixels; with an element size the bytes wrap into bands of that
  // width, a last partial band counting as a whole one.
  PictureShape shape;
  shape.width = elementSize > 1 ? elementSize : length;
  shape.bands = elementSize > 1 ? (length + shape.width - 1) / shape.width : 1;
  return shape;
}

std::vector<std::uint8_t> bitAreaBitmap(const std::uint8_t *bytes, std::uint32_t length,
                                        std::uint32_t elementSize) {
  const PictureShape shape = bitAreaShape(length, elementSize);
  const std::uint64_t height = shape.height();
  const std::uint64_t stride = shape.stride();
  const auto header =
      bitmapHeader(static_cast<std::uint32_t>(shape.width), static_cast<std::uint32_t>(height),
                   static_cast<std::uint32_t>(shape.pixelBytes()));
  // All pixels start light (palette index 1); a set bit inverts its pixel to dark. Rows are
  // stored bottom first, so the first band sits at the end of the buffer.
  std::vector<std::uint8_t> file(header.size() + static_cast<std::size_t>(shape.pixelBytes()),
                                 0xFF);
  std::copy(header.begin(), header.end(), file.begin());
  std::uint8_t *const pixels = file.data() + header.size();
  std::uint64_t x = 0;
  std::uint64_t bandRow = height - 1; // stored row of the band's top pixel row
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint8_t byte = bytes[i];
    for (std::uint32_t k = 0; k < 8; ++k) {
      if ((byte >> k & 1) == 0) continue;
      const std::uint64_t row = bandRow - k;
      pixels[static_cast<std::size_t>(row * stride + x / 8)] ^=
          static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    if (++x == shape.width) {
      x = 0;
      bandRow -= 8;
    }
  }
  return file;
}

std::vector<std::string> bitAreaArt(const std::uint8_t *bytes, std::uint32_t length,
                                    std::uint32_t elementSize) {
  const PictureShape shape = bitAreaShape(length, elementSize);
  std::vector<std::string> rows(static_cast<std::size_t>(shape.height()),
                                std::string(static_cast<std::size_t>(shape.width), '.'));
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint64_t band = i / shape.width;
    const std::uint64_t x = i % shape.width;
    for (std::uint32_t k = 0; k < 8; ++k) {
      if ((bytes[i] >> k & 1) != 0) rows[static_cast<std::size_t>(band * 8 + k)][x] = '#';
    }
  }
  // A last partial band shows only the columns it has.
  if (const std::uint64_t tail = length % shape.width; tail != 0) {
    for (std::size_t r = rows.size() - 8; r < rows.size(); ++r)
      rows[r].resize(static_cast<std::size_t>(tail));
  }
  return rows;
}

OutputResult PictureFiles::write(const MemoryImage &image, std::uint32_t offset,
                                 std::uint32_t length, std::uint32_t elementSize,
                                 LineRecord &line) {
  if (length == 0 || length > maxImageBytes) return OutputResult::notWritten;
  if (std::uint64_t{offset} + length > image.data.size()) return OutputResult::notWritten;

  const PictureShape shape = bitAreaShape(length, elementSize);
  // A narrow width can need more pixel data than the area has bytes; such a picture is refused
  // like a too long area, which also bounds the pixel buffer.
  if (shape.pixelBytes() > maxImageBytes) return OutputResult::notWritten;

  const std::string fileName = line.label.empty() ? formatText("Img%04X.bmp", line.address)
                                                  : std::string(line.label) + ".bmp";

  // The picture goes beside the output, where the INCBIN line of the source finds it.
  const std::size_t slash = outputName_.rfind('/');
  const std::string pathName =
      (slash == std::string::npos ? std::string() : outputName_.substr(0, slash + 1)) + fileName;

  // A picture that is not written leaves the area to be written as bytes.
  const auto notCreated = [&](std::string_view reason) {
    platform_.console(formatText("Bitmap File [%s] not crated.\n", fileName.c_str()));
    platform_.reportFailure(pathName, reason);
    return OutputResult::notWritten;
  };

  // A picture never replaces the source, the run's output or a picture written before it (an
  // unlabelled area's "Img4000.bmp" and a label named "Img4000", say); the platform refuses any
  // other file the run has read or written.
  const char *clash = nullptr;
  if (platform_.sameFile(pathName, sourceName_))
    clash = "would replace the source file";
  else if (pathName == outputName_ || names_.count(fileName) != 0)
    clash = "would replace a file written by this run";
  if (clash != nullptr) return notCreated(clash);

  std::unique_ptr<ByteStream> file = platform_.open(pathName, OpenMode::writeBinary);
  if (!file) return notCreated(platform_.failureReason());
  const std::vector<std::uint8_t> bitmap = bitAreaBitmap(&image.data[offset], length, elementSize);
  file->writeRaw(bitmap.data(), bitmap.size());
  if (!file->close()) {
    // A picture that did not reach the disk completely must not be referenced; the platform
    // has dropped it, and a file of that name keeps its old content.
    return notCreated(file->writeFailureReason());
  }
  names_.insert(fileName);
  line.kind = LineKind::image;
  line.mnemonic = "INCBIN";
  line.operand[0] = "(" + fileName + ")";
  line.length = 0;
  return OutputResult::written;
}
