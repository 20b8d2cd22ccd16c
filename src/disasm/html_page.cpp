/*
 * Builds the HTML page of a disassembly. While the output pass runs, pageLine and pagePicture
 * gather each line's markup into the page body. They also record where each defining line's label
 * uses belong and which kind of bytes each image offset holds. pageSourceHead turns the EQU head
 * into markup; writePage then streams the page: title, memory map, label indexes, head, body with
 * uses spliced in, listing trailer and script. Label uses are read from the cross-reference once,
 * on first need, so both functions must run after the output pass. Address links are written as a
 * marker plus four hex digits, which PageWriter rewrites to the address of the line that holds
 * that byte.
 */
#include "disasm/html_page.h"

#include <algorithm>
#include <array>
#include <memory_resource>
#include <span>

#include "disasm/cross_reference.h"
#include "disasm/disassembler.h"
#include "disasm/image_area.h"
#include "disasm/line_writer.h"
#include "disasm/page_assets.h"
#include "disasm/page_printer.h"
#include "platform/format.h"

namespace {

// In markup this character is followed by four hex digits of an address; PageWriter::write
// replaces the five characters with the address of the line holding that byte.
constexpr char addressMarker = pageAddressMarker;

/// Pictures are scaled up to about this width, at most four times.
constexpr std::uint64_t pictureTargetWidth = 576;
/// Larger pictures are left out of the page; their bytes are still shown.
constexpr std::uint64_t maxPicturePixelBytes = std::uint64_t{1} << 20;

// The lower bound is checked first, so the subtraction cannot wrap. The size check keeps the
// offset a valid index into the per-byte arrays even when end lies past the data.
bool inImage(const HtmlPage &page, std::uint32_t address) {
  return address >= page.image.start && address <= page.image.end &&
         address - page.image.start < page.image.data.size();
}

MapKind kindOfLine(const HtmlPage &page, const LineRecord &line) {
  if (const DataArea *area = page.areas.find(line.address)) {
    // An area whose traced flag is set shows on the map as unreached, whatever its declared kind.
    if (area->traced) return MapKind::unreached;
    switch (area->kind) {
    case DataAreaKind::Words:
      return MapKind::words;
    case DataAreaKind::Text:
      return MapKind::text;
    case DataAreaKind::Bits:
      return MapKind::bits;
    case DataAreaKind::Bytes:
      return MapKind::bytes;
    }
  }
  // A decoded table (DL, DW) belongs to its code; bytes outside areas are written as DB.
  return line.mnemonic == "DB" ? MapKind::bytes : MapKind::code;
}

void markKinds(HtmlPage &page, std::uint32_t offset, std::uint64_t length, MapKind kind) {
  // The sum is taken in 64 bits, so a large length cannot wrap, and the range is clipped to the
  // image. An offset at or past the end marks nothing.
  const std::uint64_t end = std::min<std::uint64_t>(offset + length, page.kinds.size());
  for (std::uint64_t i = offset; i < end; ++i)
    page.kinds[static_cast<std::size_t>(i)] = kind;
}

/// The anchor of the line's address, once per address.
void appendLineAnchor(HtmlPage &page, std::string &out, std::uint32_t address) {
  if (!inImage(page, address)) return;
  const std::uint32_t offset = address - page.image.start;
  // A label line and the instruction line after it can share an address; only the first gets the
  // id, so each anchor id is unique on the page.
  if (page.anchored[offset] != 0) return;
  page.anchored[offset] = 1;
  out += "<i id=a";
  appendHex(out, address, 4);
  out += "></i>";
}

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string &out, const std::vector<std::uint8_t> &bytes) {
  std::size_t i = 0;
  // Each full group of three bytes becomes four digits, taking six bits at a time from the 24-bit
  // value.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += base64Digits[v >> 18];
    out += base64Digits[v >> 12 & 63];
    out += base64Digits[v >> 6 & 63];
    out += base64Digits[v & 63];
  }
  // One byte left gives two digits and "==", two bytes give three digits and "=". For a single
  // byte 0x4D, v is 0x4D0000, so the digits are indexes 19 and 16, that is "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest != 0) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0U);
    out += base64Digits[v >> 18];
    out += base64Digits[v >> 12 & 63];
    out += rest == 2 ? base64Digits[v >> 6 & 63] : '=';
    out += '=';
  }
}

/// The uses of a label as links to the lines that make them.
void appendUses(std::string &out, std::span<const LabelReference> uses) {
  // Each use becomes a link to its line's anchor. The link text is the line's four-digit address
  // and the word for the kind of use. Each entry is built in a local buffer and appended in one
  // step.
  if (uses.empty()) return;
  out += "<span class=u> uses:";
  // A use is made by a written line, which has its anchor: no marker to resolve.
  constexpr std::string_view open = " <a href=#a";
  constexpr std::string_view close = "</a>";
  char text[64];
  for (const LabelReference &use : uses) {
    char *p = std::copy(open.begin(), open.end(), text);
    p = putHex(p, use.line, 4);
    *p++ = '>';
    p = putHex(p, use.line, 4);
    *p++ = ' ';
    const std::string_view word = useWord(use.use);
    p = std::copy(word.begin(), word.end(), p);
    p = std::copy(close.begin(), close.end(), p);
    out.append(text, static_cast<std::size_t>(p - text));
  }
  out += "</span>";
}

/// Line start that holds each image offset, for the address links.
std::pmr::vector<std::uint32_t> lineStartOf(const HtmlPage &page,
                                            std::span<const std::uint8_t> starts) {
  // For each image offset, this keeps the nearest marked line start at or below it. Offsets before
  // the first mark map to 0, and offsets past the end of starts keep the last mark. With marks at
  // 0 and 3, offsets 0 to 4 map to 0, 0, 0, 3, 3.
  std::pmr::vector<std::uint32_t> holder(page.image.data.size(), page.memory);
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < holder.size(); ++i) {
    if (i < starts.size() && (starts[i] & lineStartMark) != 0) last = static_cast<std::uint32_t>(i);
    holder[i] = last;
  }
  return holder;
}

/// Lines of the listing in one block of the page: the browser lays out and draws only the blocks
/// near the view, which keeps a page of tens of thousands of lines quick to open.
constexpr std::size_t linesPerBlock = 256;
// Closes one pre block and opens the next, so each block is laid out on its own.
constexpr std::string_view blockBreak = "</pre><pre>";

/// Writes the markup to the output: each address marker resolved to the line that holds the
/// address, and in blocks mode a new block after every linesPerBlock lines.
struct PageWriter {
  ByteStream &out;
  // Built once by lineStartOf for the whole page; write looks up address offsets here.
  const std::pmr::vector<std::uint32_t> &holder;
  std::uint32_t imageStart = 0;
  // Counts the lines of the current block across calls, so a block can span several pieces of
  // text.
  std::size_t linesInBlock = 0;

  void writeLines(std::string_view text, bool blocks) {
    // Text outside the pre blocks (head, map, index) is written whole and is not counted as lines.
    if (!blocks) {
      out.writeText(text);
      return;
    }
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
      // After the 256th newline of a block, the break goes right after that newline, so a line is
      // never split across blocks.
      if (++linesInBlock == linesPerBlock) {
        out.writeText(text.substr(from, at + 1 - from));
        out.writeText(blockBreak);
        from = at + 1;
        linesInBlock = 0;
      }
    }
    out.writeText(text.substr(from));
  }

  void write(std::string_view text, bool blocks) {
    std::size_t done = 0;
    // Text between markers goes through writeLines. The replacement digits hold no newline, so
    // they are written straight out without affecting the line count.
    for (std::size_t at = text.find(addressMarker); at != std::string_view::npos;
         at = text.find(addressMarker, done)) {
      writeLines(text.substr(done, at - done), blocks);
      std::uint32_t address = 0;
      for (std::size_t k = 1; k <= 4 && at + k < text.size(); ++k) {
        const char c = text[at + k];
        // The digits are read as 0 to 9 and A to F; at most four are read, and fewer at the end of
        // the text.
        address = address * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
      }
      // Addresses below the image start wrap to a large offset. Those, and any at or past the
      // image end, keep their own value. Example: image start 4000, a line at offset 10 covers
      // 4010 to 4012; a marker for 4012 finds holder[12] = 10 and is written as 4010.
      const std::uint32_t offset = address - imageStart;
      char digits[8];
      const char *const digitsEnd =
          putHex(digits, offset < holder.size() ? imageStart + holder[offset] : address, 4);
      out.writeText(std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits)));
      // Skips the marker and its four digits.
      done = at + 5;
    }
    writeLines(text.substr(done), blocks);
  }

  /// Writes and empties text that has grown past a block.
  void flushLarge(std::string &text, bool blocks) {
    // Keeps a growing piece of markup to about one write block. Callers flush only after whole
    // entries, so a marker and its digits always reach write together.
    if (text.size() < writeBlockSize) return;
    write(text, blocks);
    text.clear();
  }
};

// Short class letters for the map's rectangles and legend. MapKind::none gets the bytes class, as
// mapRanges counts it.
constexpr std::string_view kindClass(MapKind kind) {
  switch (kind) {
  case MapKind::code:
    return "c";
  case MapKind::bytes:
    return "b";
  case MapKind::words:
    return "w";
  case MapKind::text:
    return "t";
  case MapKind::bits:
    return "p";
  case MapKind::unreached:
    return "n";
  case MapKind::none:
    break;
  }
  return "b";
}

constexpr std::string_view kindName(MapKind kind) {
  switch (kind) {
  case MapKind::code:
    return "code";
  case MapKind::bytes:
    return "bytes";
  case MapKind::words:
    return "words";
  case MapKind::text:
    return "text";
  case MapKind::bits:
    return "bits";
  case MapKind::unreached:
    return "unreached";
  case MapKind::none:
    break;
  }
  return "bytes";
}

struct Range {
  std::uint32_t first = 0; ///< offset
  std::uint32_t end = 0;   ///< one past
  MapKind kind = MapKind::none;
};

// Merges neighbouring offsets of the same kind into one run. Kinds code, code, none, bytes give
// the ranges [0,2) code and [2,4) bytes.
std::pmr::vector<Range> mapRanges(const HtmlPage &page) {
  std::pmr::vector<Range> ranges(page.memory);
  for (std::size_t i = 0; i < page.kinds.size(); ++i) {
    // Bytes no line covers (a picture's bytes are covered by it) count as bytes.
    const MapKind kind = page.kinds[i] == MapKind::none ? MapKind::bytes : page.kinds[i];
    if (!ranges.empty() && ranges.back().kind == kind) {
      ranges.back().end = static_cast<std::uint32_t>(i + 1);
    } else {
      ranges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), kind});
    }
  }
  return ranges;
}

// Each range becomes a rectangle in a one-unit-high SVG whose viewBox is as wide as the image has
// bytes. The x and width values are therefore byte offsets, and preserveAspectRatio=none stretches
// them to the bar. Links go through the marker, so they land on the line holding the range's first
// byte.
void appendMemoryMap(const HtmlPage &page, std::string &out, PageWriter &writer) {
  const std::pmr::vector<Range> ranges = mapRanges(page);
  const std::uint32_t start = page.image.start;
  out += "<section id=map><h2>Memory map ";
  appendHex(out, start, 4);
  out += "&ndash;";
  appendHex(out, start + static_cast<std::uint32_t>(page.image.data.size()) - 1, 4);
  out += "</h2>\n<svg class=bar viewBox=\"0 0 ";
  appendDecimal(out, static_cast<std::uint32_t>(page.image.data.size()));
  out += " 1\" preserveAspectRatio=none role=img aria-label=\"memory map\">";
  for (const Range &range : ranges) {
    out += "<a href=\"#a";
    out += addressMarker;
    appendHex(out, start + range.first, 4);
    out += "\"><rect class=";
    out += kindClass(range.kind);
    out += " x=";
    appendDecimal(out, range.first);
    out += " width=";
    appendDecimal(out, range.end - range.first);
    out += " height=1 /></a>";
    // The map is outside the pre blocks, so blocks is false.
    writer.flushLarge(out, false);
  }
  out += "</svg>\n<p class=legend>";
  for (const MapKind kind : {MapKind::code, MapKind::bytes, MapKind::words, MapKind::text,
                             MapKind::bits, MapKind::unreached}) {
    out += "<span><i class=";
    out += kindClass(kind);
    out += "></i>";
    out += kindName(kind);
    out += "</span> ";
  }
  out += "</p>\n<details><summary>";
  appendDecimal(out, static_cast<std::uint32_t>(ranges.size()));
  out += " ranges</summary><p class=list>";
  for (const Range &range : ranges) {
    out += "<a href=#a";
    out += addressMarker;
    appendHex(out, start + range.first, 4);
    out += '>';
    appendHex(out, start + range.first, 4);
    out += '-';
    // The list shows inclusive ends, so it writes the address of the last byte rather than the
    // one-past end.
    appendHex(out, start + range.end - 1, 4);
    out += "</a> ";
    out += kindName(range.kind);
    out += '\n';
    writer.flushLarge(out, false);
  }
  out += "</p></details></section>\n";
}

/// Where a label of the index links: its definition when the page has one, else the line that
/// holds its address; a label outside the image without a definition is not linked.
void appendIndexEntry(const HtmlPage &page, std::string &out, std::size_t index,
                      const std::pmr::vector<std::uint8_t> &hasId) {
  // hasId[index] tells whether the label has an id on the page: a definition line, an EQU line, or
  // an entry in the listing's map list.
  const LabelEntry &label = page.labels.entries()[index];
  const std::string_view name = label.name;
  if (hasId[index] != 0 && name.size() <= 64 && isPlainLabelName(name)) {
    // The usual entry, put together at once: a dense image has tens of thousands.
    constexpr std::string_view open = "<a href=#L:";
    constexpr std::string_view close = "</a> ";
    // The fast path holds an 11-character opening, a name of at most 64 characters twice, '>', a
    // 5-character close, 4 hex digits and a newline: 150 bytes in a 160-byte buffer. Names that
    // pass isPlainLabelName are copied without escaping.
    char text[2 * 64 + 32];
    char *p = std::copy(open.begin(), open.end(), text);
    p = std::copy(name.begin(), name.end(), p);
    *p++ = '>';
    p = std::copy(name.begin(), name.end(), p);
    p = std::copy(close.begin(), close.end(), p);
    p = putHex(p, label.value, 4);
    *p++ = '\n';
    out.append(text, static_cast<std::size_t>(p - text));
    return;
  }
  // Other names go through the helpers, which escape them. Without an id, the entry links to the
  // line holding the address if that address is in the image.
  if (hasId[index] != 0) {
    appendLabelLink(out, name);
  } else if (inImage(page, label.value)) {
    appendAddressLink(out, label.value, name);
  } else {
    appendEscaped(out, name);
  }
  out += ' ';
  appendHex(out, label.value, 4);
  out += '\n';
}

void appendLabelIndex(const HtmlPage &page, std::string &out,
                      const std::pmr::vector<std::uint8_t> &hasId, PageWriter &writer) {
  const LabelEntries &entries = page.labels.entries();
  out += "<section id=index><details><summary>Labels by name (";
  appendDecimal(out, static_cast<std::uint32_t>(entries.size()));
  out += ")</summary><p id=byname class=list>";
  // Equal names and equal values keep the table's order.
  std::pmr::vector<std::pair<std::string_view, std::uint32_t>> byName(entries.size(), page.memory);
  for (std::size_t i = 0; i < entries.size(); ++i)
    byName[i] = {entries[i].name, static_cast<std::uint32_t>(i)};
  // Sorting the (name, index) pairs orders equal names by their table index.
  std::sort(byName.begin(), byName.end());
  for (const auto &[name, i] : byName) {
    appendIndexEntry(page, out, i, hasId);
    writer.flushLarge(out, false);
  }
  out += "</p></details>\n<details><summary>Labels by address</summary><p class=list>";
  std::pmr::vector<std::uint64_t> byValue(entries.size(), page.memory);
  for (std::size_t i = 0; i < entries.size(); ++i)
    byValue[i] = std::uint64_t{entries[i].value} << 32 | i;
  std::sort(byValue.begin(), byValue.end());
  for (const std::uint64_t key : byValue) {
    appendIndexEntry(page, out, static_cast<std::uint32_t>(key), hasId);
    writer.flushLarge(out, false);
  }
  out += "</p></details></section>\n";
}

/// The references of label `label` in line order, all collected at once when the output pass is
/// over.
std::span<const LabelReference> usesOf(HtmlPage &page, std::size_t label) {
  // Built on the first call and cached. References recorded after that call are not seen, so the
  // cross-reference must be complete before any caller asks.
  if (!page.usesReady) {
    // One array for all labels, each label's references in one stretch of it.
    const std::size_t labels = page.labels.entries().size();
    const std::span<const LabelReference> refs = page.xref.references;
    std::pmr::vector<std::uint32_t> &start = page.useStart;
    // This is a counting sort. start[label + 1] counts each label's references, and a prefix sum
    // turns the counts into each label's first slot. References to labels 1, 0, 1 of two labels
    // give counts 0, 1, 2, then starts 0, 1, 3. References with a label index outside the table
    // are dropped.
    start.assign(labels + 1, 0);
    for (const LabelReference &ref : refs)
      if (ref.label < labels) ++start[ref.label + 1];
    for (std::size_t i = 0; i < labels; ++i)
      start[i + 1] += start[i];
    page.uses.resize(start[labels]);
    // A write cursor for each label, beginning at its stretch's start, so the references fill
    // their stretches in record order.
    std::pmr::vector<std::uint32_t> next(start.begin(), start.end() - 1, page.memory);
    for (const LabelReference &ref : refs)
      if (ref.label < labels) page.uses[next[ref.label]++] = ref;
    // Lines are written in rising address order, so a stretch is nearly always sorted already.
    for (std::size_t i = 0; i < labels; ++i) {
      const auto first = page.uses.begin() + start[i];
      const auto last = page.uses.begin() + start[i + 1];
      const auto byLine = [](const LabelReference &a, const LabelReference &b) {
        return a.line < b.line;
      };
      // The stable sort keeps record order for references on the same line.
      if (!std::is_sorted(first, last, byLine)) std::stable_sort(first, last, byLine);
    }
    page.usesReady = true;
  }
  // A label index past the table, or a table without labels, gets no uses.
  if (label + 1 >= page.useStart.size()) return {};
  return std::span<const LabelReference>(page.uses).subspan(
      page.useStart[label], page.useStart[label + 1] - page.useStart[label]);
}

/// The end of the listing: completion line, the map list with links, the addresses and the
/// cross-reference section.
void writeListingTrailer(HtmlPage &page, PageWriter &writer, std::string_view crossReference) {
  // Used only for listings. It is written through the PageWriter in blocks mode, since it sits
  // inside the pre blocks after the body.
  std::string out = "\nDISASSEMBLY COMPLETE\n";
  const LabelEntries &entries = page.labels.entries();
  if (!entries.empty()) {
    out += '\n';
    out += bannerTitle;
    out += bannerRevision;
    out += " - MAP LIST OF [";
    appendEscaped(out, headerName(page.sourceName));
    out += "]\n LABEL           : ADDRESS(hex)    LABEL           : ADDRESS(hex)\n"
           "------------------------------------------------------------------\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LabelEntry &entry = entries[i];
      out += ' ';
      // A label with a line of its own links to that line. Its uses already follow its definition
      // in the body, so they are added only for the other labels here.
      if (page.definedInBody[i] != 0) {
        appendLabelLink(out, entry.name);
      } else {
        // The map list is where a label without a line of its own is defined.
        out += "<a id=\"L:";
        appendEscaped(out, entry.name, true);
        out += '"';
        // The map-list id links on to the line that holds the label's address when that address
        // lies in the image.
        if (inImage(page, entry.value)) {
          out += " href=#a";
          out += addressMarker;
          appendHex(out, entry.value, 4);
        }
        out += '>';
        appendEscaped(out, entry.name);
        out += "</a>";
      }
      // Names are padded to 16 characters so the colons line up. Entries at even indexes are
      // followed by spaces and those at odd indexes by a newline, giving two columns; an odd count
      // needs a closing newline.
      if (entry.name.size() < 16) out.append(16 - entry.name.size(), ' ');
      out += ":   ";
      appendHex(out, entry.value, 4);
      out += 'h';
      if (page.definedInBody[i] == 0) appendUses(out, usesOf(page, i));
      out += i % 2 == 0 ? "        " : "\n";
      writer.flushLarge(out, true);
    }
    if (entries.size() % 2 != 0) out += '\n';
  }
  out += formatText("\n START ADDRESS   = %04Xh\n", page.image.start);
  out += formatText(" END ADDRESS     = %04Xh\n", page.image.end);
  out += formatText(" EXECUTE ADDRESS = %04Xh\n", page.image.execute);
  writer.write(out, true);
  out.clear();
  // The cross-reference text is plain text, so it is escaped before it goes into the page.
  appendEscaped(out, crossReference);
  writer.write(out, true);
}

} // namespace

std::string escapedText(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

HtmlPage::HtmlPage(const MemoryImage &image_, const LabelTable &labels_,
                   const DataAreaTable &areas_, const CrossReference &xref_,
                   std::string sourceName_, SourceMode mode_, std::pmr::memory_resource &memory_)
    : image(image_), labels(labels_), areas(areas_), xref(xref_), memory(&memory_),
      sourceName(std::move(sourceName_)), mode(mode_),
      printer(labels_.entries(), image_.start, image_.data.size()), body(&memory_),
      useSlots(&memory_), definedInBody(&memory_), kinds(&memory_), anchored(&memory_),
      uses(&memory_), useStart(&memory_) {
  // Both arrays have one entry per image byte, indexed by offset from the image start.
  kinds.assign(image.data.size(), MapKind::none);
  anchored.assign(image.data.size(), 0);
  // About what a dense image needs, so that the body is seldom moved as it grows.
  body.reserve(image.data.size() * 128);
}

// Called for each output line in order. The line is rendered into the reused lineMarkup and
// appended to the body, so use slots are recorded in rising body offset, which writePage's
// splicing depends on.
void pageLine(HtmlPage &page, const LineRecord &line, const LineLayout &layout) {
  std::string &out = page.lineMarkup;
  out.clear();
  appendLineAnchor(page, out, line.address);
  // A picture goes after the label line of its area's first byte, so its definition stays above.
  const bool picture = !page.pendingPicture.empty() && page.pendingPictureAddress == line.address;
  // print returns where in the line the label's uses belong, or npos. The position is moved to a
  // body offset before the line is appended.
  std::size_t usesAt =
      page.printer.print(line, layout, picture ? page.pendingPicture : std::string_view(), out);
  // A pending picture lasts only until the next line, whether or not that line took it.
  page.pendingPicture.clear();
  if (usesAt != PagePrinter::npos) usesAt += page.body.size();
  page.body += out;
  // A slot is recorded only when the line defines a label. definedInBody is grown on demand, since
  // the label table can be larger than when the page was made.
  if (usesAt != PagePrinter::npos && line.labelIndex != LineRecord::noLabel) {
    if (page.definedInBody.size() < page.labels.entries().size())
      page.definedInBody.resize(page.labels.entries().size());
    page.definedInBody[line.labelIndex] = 1;
    page.useSlots.push_back({usesAt, line.labelIndex});
  }
  if (line.length > 0 && inImage(page, line.address))
    markKinds(page, line.address - page.image.start, line.length, kindOfLine(page, line));
}

void pagePicture(HtmlPage &page, std::uint32_t offset, std::uint32_t length,
                 std::uint32_t elementSize) {
  // The bounds are checked in 64 bits so offset plus length cannot wrap. The area is marked as
  // bits even when the picture is too large to include, since its bytes are still shown.
  if (length == 0 || std::uint64_t{offset} + length > page.image.data.size()) return;
  const PictureShape shape = bitAreaShape(length, elementSize);
  markKinds(page, offset, length, MapKind::bits);
  if (shape.pixelBytes() > maxPicturePixelBytes) return;
  // Must be called before pageLine writes the area's first line, which is where the picture is
  // placed.
  const std::uint32_t address = page.image.start + offset;
  // The picture goes after the label line of its first byte, so its definition stays above.
  std::string &out = page.pendingPicture;
  out.clear();
  page.pendingPictureAddress = address;
  // The scale is the target width divided by the picture width, kept between 1 and 4. A width of
  // 96 gives 6, held to 4; 200 gives 2; 1000 gives 0, raised to 1.
  const std::uint64_t scale =
      std::clamp<std::uint64_t>(pictureTargetWidth / std::max<std::uint64_t>(shape.width, 1), 1, 4);
  const LabelEntry *label = nullptr;
  if (const std::size_t index = page.labels.firstWithValue(address); index != LabelTable::npos)
    label = &page.labels.entries()[index];
  // Named by the first label at the address, else "Img" and four hex digits of the address. The
  // name also gives the data-file name with ".bmp".
  const std::string name =
      label != nullptr ? std::string(label->name) : formatText("Img%04X", address);
  out += "<img class=pic alt=\"";
  appendEscaped(out, name, true);
  out += "\" data-file=\"";
  appendEscaped(out, name, true);
  out += ".bmp\" data-address=";
  appendHex(out, address, 4);
  out += " width=";
  appendDecimal(out, static_cast<std::uint32_t>(shape.width * scale));
  out += " height=";
  appendDecimal(out, static_cast<std::uint32_t>(shape.height() * scale));
  out += " src=\"data:image/bmp;base64,";
  appendBase64(out, bitAreaBitmap(&page.image.data[offset], length, elementSize));
  out += "\">\n";
}

// The head's lines are parsed one by one, and a newline is written only where the input had one.
// Because usesOf is called here, this must run after the output pass. It must also run before
// writePage, whose source-mode index relies on the definedInBody marks set here.
std::string pageSourceHead(HtmlPage &page, std::string_view head) {
  std::string out;
  const LabelEntries &entries = page.labels.entries();
  page.definedInBody.resize(entries.size());
  constexpr std::string_view equ = "\tEQU\t";
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end == std::string_view::npos ? head.size() : end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    const std::size_t tab = line.find('\t');
    const std::string_view name = line.substr(0, tab);
    const std::size_t label =
        tab != std::string_view::npos && line.substr(tab).starts_with(equ) && !name.empty()
            ? page.labels.firstWithName(name)
            : LabelTable::npos;
    // The line starts with a name that is a known label, followed by the EQU field. For
    // "BUF\tEQU\tBASE+10", BUF is defined here, BASE is linked if it names a label, and "+10" with
    // the rest goes to appendComment.
    if (label != LabelTable::npos) {
      // "NAME\tEQU\tvalue\t;comment": the name defines the label; a base label of "/lo" links.
      appendDefinition(out, name);
      out += equ;
      std::string_view rest = line.substr(tab + equ.size());
      const std::string_view value = rest.substr(0, rest.find('\t'));
      const std::size_t plus = value.find('+');
      if (plus != std::string_view::npos &&
          page.labels.firstWithName(value.substr(0, plus)) != LabelTable::npos) {
        appendLabelLink(out, value.substr(0, plus));
        rest.remove_prefix(plus);
      }
      page.printer.appendComment(out, rest);
      appendUses(out, usesOf(page, label));
      page.definedInBody[label] = 1;
    } else if (line.starts_with("START\t") && line.size() > 6) {
      out += "START\t";
      const std::string_view target = line.substr(6);
      if (page.labels.firstWithName(target) != LabelTable::npos)
        appendLabelLink(out, target);
      else
        appendEscaped(out, target);
    } else {
      appendEscaped(out, line);
    }
    if (end != std::string_view::npos) out += '\n';
  }
  return out;
}

void writePage(HtmlPage &page, ByteStream &stream, std::span<const std::uint8_t> lineStarts,
               std::string_view before, std::string_view crossReference) {
  const LabelEntries &entries = page.labels.entries();
  // definedInBody is made as long as the label table, so indexing by any label is in range even
  // when no line marked one.
  page.definedInBody.resize(entries.size());
  const bool listing = page.mode == SourceMode::listing;
  const std::pmr::vector<std::uint32_t> holder = lineStartOf(page, lineStarts);
  PageWriter writer{stream, holder, page.image.start, 0};

  std::string top = "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=windows-1252>\n"
                    "<meta name=viewport content=\"width=device-width\">\n<title>";
  appendEscaped(top, headerName(page.sourceName));
  top += " &ndash; disassembly</title>\n<style>";
  top += pageStyle;
  top += "</style>\n</head>\n<body>\n<h1>";
  appendEscaped(top, headerName(page.sourceName));
  top += "</h1>\n<form id=find hidden><input name=q size=18 placeholder=\"label or address\" "
         "aria-label=\"find a label or address\"><button>Find</button><output></output></form>\n";
  // The map and index are flushed as they grow. What remains of top is written once the lines div
  // is opened.
  appendMemoryMap(page, top, writer);
  // In a listing every label has its id: at its line, or else in the map list.
  const std::pmr::vector<std::uint8_t> allDefined(listing ? entries.size() : 0, 1, page.memory);
  // In source mode, only labels defined by a body line or an EQU line have an id.
  appendLabelIndex(page, top, listing ? allDefined : page.definedInBody, writer);
  top += "<div id=lines><pre>";
  writer.write(top, false);
  // The head markup from pageSourceHead is written first inside the blocks, so its lines count
  // toward the first block.
  writer.write(before, true);

  // The body, with the uses of each label after its definition.
  std::size_t done = 0;
  std::string usesText;
  // Body text is written up to each use slot, then that label's uses. Slots are in rising offset,
  // so the pieces cover the body exactly once.
  for (const HtmlPage::UseSlot &slot : page.useSlots) {
    writer.write(std::string_view(page.body).substr(done, slot.offset - done), true);
    usesText.clear();
    appendUses(usesText, usesOf(page, slot.label));
    writer.write(usesText, true);
    done = slot.offset;
  }
  writer.write(std::string_view(page.body).substr(done), true);
  if (listing) writeListingTrailer(page, writer, crossReference);
  std::string end = "</pre></div>\n<script>";
  end += pageScript;
  end += "</script>\n</body>\n</html>\n";
  // The closing markup is written straight to the stream: it holds no address markers and lies
  // outside the blocks.
  stream.writeText(end);
}
