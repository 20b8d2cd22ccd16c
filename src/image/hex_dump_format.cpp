/*
 * Loads addressed hex dumps, as xxd, hexdump -C and od write them, into a memory image. The whole
 * stream is read into one string and cut at the end-of-file mark. Each line then goes through
 * parseLine, which yields the line's address and bytes. The first address becomes the base, and
 * each later line's bytes land at their offset from it, with gaps filled by zeros or, after a "*"
 * line, by the previous line repeated. The load address is the base unless "/adr" gives one, and
 * the bytes must fit below 0x10000 from there.
 */
#include "image/hex_dump_format.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/text_readers.h"

namespace {

constexpr char endOfFileMark = 26;
constexpr std::uint32_t addressSpaceSize = 0x10000;

std::size_t hexRun(std::string_view text, std::size_t from) {
  std::size_t end = from;
  // hexDigitValue gives a negative value for a character that is not a hex digit, which ends the
  // run.
  while (end < text.size() && hexDigitValue(text[end]) >= 0)
    ++end;
  return end - from;
}

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

/// One line of a dump: its address and bytes.
struct DumpLine {
  std::uint64_t address = 0;
  std::vector<std::uint8_t> bytes;
};

/// Reads one line; nullopt when it is not a dump line.
std::optional<DumpLine> parseLine(std::string_view line) {
  std::size_t p = 0;
  while (p < line.size() && line[p] == ' ')
    ++p;
  // The address is 1 to 8 hex digits, so at most 0xFFFFFFFF, which fits the 64-bit field without
  // overflow.
  const std::size_t digits = hexRun(line, p);
  if (digits == 0 || digits > 8) return std::nullopt;
  DumpLine result;
  for (std::size_t i = p; i < p + digits; ++i)
    result.address = result.address * 16 + static_cast<std::uint64_t>(hexDigitValue(line[i]));
  p += digits;
  // After "ADDR:" two blanks end the bytes (xxd pads them before its characters); the other
  // dumps put their characters between "|" or ">" marks and may have two blanks among the bytes.
  const bool colon = p < line.size() && line[p] == ':';
  if (colon) ++p;
  for (;;) {
    std::size_t blanks = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) {
      ++p;
      ++blanks;
    }
    // A "|" or ">" starts the character column, so it and the rest of the line are never read as
    // bytes.
    if (p >= line.size() || line[p] == '|' || line[p] == '>') break;
    // Each byte group must follow a blank; only the first group straight after the colon
    // ("0010:41") may be joined to it.
    if (blanks == 0 && !(colon && result.bytes.empty() && p > 0 && line[p - 1] == ':'))
      return std::nullopt;
    // Example: "00000010: 41 42  AB" stops at the two blanks before "AB", giving address 0x10 and
    // bytes {0x41, 0x42}.
    if (colon && blanks >= 2 && !result.bytes.empty()) break;
    const std::size_t run = hexRun(line, p);
    const std::size_t end = p + run;
    const bool separated = end >= line.size() || line[end] == ' ' || line[end] == '\t';
    // An odd group ("414") or one joined to other text ("41|") rejects the whole line, so xxd's
    // 4-digit groups give 2 bytes each.
    if (run == 0 || run % 2 != 0 || !separated) return std::nullopt;
    for (std::size_t i = p; i < end; i += 2)
      result.bytes.push_back(
          static_cast<std::uint8_t>(hexDigitValue(line[i]) * 16 + hexDigitValue(line[i + 1])));
    p = end;
  }
  return result;
}

} // namespace

bool isAddressedDumpLine(std::string_view line) {
  line = withoutLineEnd(line);
  std::size_t p = 0;
  while (p < line.size() && line[p] == ' ')
    ++p;
  const std::size_t digits = hexRun(line, p);
  // A single hex digit is not enough for an address, so "a: ..." is not taken as a dump line.
  if (digits < 2 || digits > 8) return false;
  // A colon right after the address is enough; the bytes of such a line are not checked here.
  if (p + digits < line.size() && line[p + digits] == ':') return true;
  const std::size_t mark = line.find_first_of("|>");
  return mark != std::string_view::npos && parseLine(line).has_value();
}

LoadResult readAddressedDump(ByteStream &in, Console &console, const LoadAddresses &addresses,
                             MemoryImage &image) {
  std::string text;
  char block[1 << 14];
  for (std::size_t got = 0; (got = in.read(block, sizeof block)) > 0;)
    text.append(block, got);
  const std::size_t mark = text.find(endOfFileMark);
  if (mark != std::string::npos) text.resize(mark);

  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> base;
  std::vector<std::uint8_t> previous;
  bool repeat = false;
  const auto overflow = [&] {
    console.say("Buffer over flow.\n");
    return LoadResult::failed;
  };
  // Fills up to the offset with the line before ("*") or zeros.
  const auto fillTo = [&](std::uint64_t offset) {
    if (repeat && !previous.empty()) {
      // The previous line repeats from its first byte: previous {1,2,3,4} with 4 bytes stored and
      // offset 10 appends 1,2,3,4,1,2.
      for (std::size_t i = 0; bytes.size() < offset; ++i)
        bytes.push_back(previous[i % previous.size()]);
    }
    bytes.resize(offset, 0);
    repeat = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = withoutLineEnd(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (line.substr(line.find_first_not_of(" \t")) == "*") {
      repeat = true;
      continue;
    }
    const auto parsed = parseLine(line);
    if (!parsed) {
      console.say("%.*sIlligal data\n", static_cast<int>(line.size()), line.data());
      return LoadResult::failed;
    }
    if (!base) base = parsed->address;
    // Addresses must not go down or overlap bytes already placed; a line may only follow or skip
    // ahead.
    if (parsed->address < *base + bytes.size()) {
      console.say("%.*s\nIlligal Address\n", static_cast<int>(line.size()), line.data());
      return LoadResult::failed;
    }
    const std::uint64_t offset = parsed->address - *base;
    // 0x10000 bytes from the base is the most a dump can hold, checked before anything is filled.
    if (offset + parsed->bytes.size() > addressSpaceSize) return overflow();
    fillTo(offset);
    bytes.insert(bytes.end(), parsed->bytes.begin(), parsed->bytes.end());
    if (!parsed->bytes.empty()) previous = parsed->bytes;
  }
  // The base is clamped to 32 bits; any value at or above 0x10000 is refused below.
  std::uint32_t start = base ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*base, ~0u)) : 0;
  if (addresses.count > 0) start = addresses.values[0];
  if (start >= addressSpaceSize) {
    console.say("Illigal Address\n");
    return LoadResult::failed;
  }
  // Example: start 0xFFF0 leaves room for 16 bytes, so a 32-byte dump is an overflow.
  if (bytes.size() > addressSpaceSize - start) return overflow();
  // An empty dump loads with no buffer, since allocate refuses zero bytes.
  if (bytes.empty()) {
    image.start = start;
    image.length = 0;
    return LoadResult::loaded;
  }
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (!image.allocate(size)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  std::copy(bytes.begin(), bytes.end(), image.data.begin());
  image.start = start;
  image.length = size;
  // end is the last address used, inclusive.
  image.end = start + size - 1;
  if (addresses.count > 1) image.execute = addresses.values[1];
  return LoadResult::loaded;
}
