#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/cross_reference.h"
#include "disasm/line_printer.h"
#include "disasm/page_printer.h"
#include "image/memory_image.h"
#include "platform/byte_stream.h"
#include "symbols/data_area_table.h"
#include "symbols/label_table.h"

/// What a stretch of the image is shown as, for the memory map.
enum class MapKind : std::uint8_t { none, code, bytes, words, text, bits, unreached };

/// The page that "/html" writes, collected during the output pass: the lines as markup, where
/// each label's uses go once all are known, and what each image byte is shown as.
struct HtmlPage {
  /// A page of the image in the layout of mode; xref collects the uses of the output pass. The
  /// page's tables take their memory from memory.
  HtmlPage(const MemoryImage &image, const LabelTable &labels, const DataAreaTable &areas,
           const CrossReference &xref, std::string sourceName, SourceMode mode,
           std::pmr::memory_resource &memory);
  HtmlPage(const HtmlPage &) = delete;
  HtmlPage &operator=(const HtmlPage &) = delete;

  const MemoryImage &image;
  const LabelTable &labels;
  const DataAreaTable &areas;
  const CrossReference &xref;
  /// Where the page's tables come from: megabytes for a dense image, from the run's memory
  /// resource, which backs large blocks with huge pages.
  std::pmr::memory_resource *memory;
  std::string sourceName;
  SourceMode mode = SourceMode::listing;
  PagePrinter printer;
  std::pmr::string body;  ///< the lines' markup
  std::string lineMarkup; ///< markup of the line being added, reused
  /// Place in the body where the uses of a label go, after its definition.
  struct UseSlot {
    std::size_t offset = 0;
    std::uint32_t label = 0;
  };
  std::pmr::vector<UseSlot> useSlots;
  std::pmr::vector<std::uint8_t> definedInBody; ///< per label: a line of the body defines it
  std::pmr::vector<MapKind> kinds;              ///< per image offset
  std::pmr::vector<std::uint8_t> anchored;      ///< per image offset: the body has its anchor
  /// A Bits area's picture waits for the label line of its first byte.
  std::string pendingPicture;
  std::uint32_t pendingPictureAddress = 0;
  /// The references of each label in line order, once the output pass is over: those of label i
  /// are uses[useStart[i]] up to uses[useStart[i + 1]].
  std::pmr::vector<LabelReference> uses;
  std::pmr::vector<std::uint32_t> useStart;
  bool usesReady = false;
};

/// A writing stream that keeps what it is given, for text that the page shows as markup.
class TextCapture final : public ByteStream {
public:
  TextCapture() : ByteStream(OpenMode::writeBinary) {}
  std::string text;
  int getByte() override { return -1; }
  std::size_t read(void *, std::size_t) override { return 0; }
  bool seek(std::int64_t, SeekFrom) override { return false; }
  std::int64_t tell() override { return static_cast<std::int64_t>(text.size()); }
  bool close() override { return true; }

protected:
  std::size_t writeBytes(const void *src, std::size_t n) override {
    text.append(static_cast<const char *>(src), n);
    return n;
  }
};

/// Text as the page shows it: markup characters as references.
std::string escapedText(std::string_view text);

/// Adds a line to the page as the page printer shows it in the layout, a waiting picture after
/// its label line; the label's uses go after its definition once all are known.
void pageLine(HtmlPage &page, const LineRecord &line, const LineLayout &layout);

/// Adds the picture of a Bits area's bytes: the same 1-bit bitmap that "/img" writes, inline.
void pagePicture(HtmlPage &page, std::uint32_t offset, std::uint32_t length,
                 std::uint32_t elementSize);

/// The page's text of the source head (header, EQU block, ORG and START lines), with each EQU
/// line's name as the definition of its label.
std::string pageSourceHead(HtmlPage &page, std::string_view head);

/// Writes the whole page to out: title, memory map, label index, search box, the text before the
/// lines, the lines with the uses of each label (their addresses linked to the lines that hold
/// them, after the output pass's line starts), and for a listing its end: the map list with
/// links, the addresses and the cross-reference section given.
void writePage(HtmlPage &page, ByteStream &out, std::span<const std::uint8_t> lineStarts,
               std::string_view before, std::string_view crossReference);
