#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "image/text_readers.h"
#include "test_support.h"

namespace {

struct Read {
  std::string text;
  ReadResult result;
  bool operator==(const Read &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Read &r) {
  return os << '"' << r.text << "\" " << static_cast<int>(r.result);
}

using Reader = ReadResult (*)(ByteStream &, std::string &);

// Every text the reader returns up to and including its first result other than 0.
std::vector<Read> readAll(Reader reader, std::string_view bytes) {
  TestRun t;
  t.platform.putFile("in", bytes);
  auto stream = t.platform.open("in", OpenMode::readBinary);
  std::vector<Read> reads;
  std::string text = "stale";
  for (;;) {
    const ReadResult result = reader(*stream, text);
    reads.push_back({text, result});
    if (result != ReadResult::endCharacter) return reads;
  }
}

using R = ReadResult;

// readLineView with its text copied out, to be compared with readLine.
ReadResult readLineThroughView(ByteStream &stream, std::string &text) {
  std::string storage = "stale storage";
  const LineView line = readLineView(stream, storage);
  if (line.withoutNul) {
    EXPECT_EQ(line.text.find('\0'), std::string_view::npos);
  }
  text.assign(line.text);
  return line.result;
}

TEST(TextReaders, ReadLineKeepsCharactersAndDropsCarriageReturns) {
  for (const Reader lineReader : {readLine, readLineThroughView}) {
    EXPECT_EQ(readAll(lineReader, "AB\rCD\nX Y;z'\n"),
              (std::vector<Read>{
                  {"ABCD", R::endCharacter}, {"X Y;z'", R::endCharacter}, {"", R::endOfStream}}));
    EXPECT_EQ(readAll(lineReader, "last"), (std::vector<Read>{{"last", R::endOfStream}}));
    EXPECT_EQ(readAll(lineReader, "A\n\x1a"
                                  "B\n"),
              (std::vector<Read>{{"A", R::endCharacter}, {"", R::endOfStream}}));
    EXPECT_EQ(
        readAll(lineReader, std::string_view("a\0\xff\n", 4)),
        (std::vector<Read>{{std::string("a\0\xff", 3), R::endCharacter}, {"", R::endOfStream}}));
  }
}

TEST(TextReaders, ReadTokenSqueezesBlanksAndStopsAtSeparators) {
  EXPECT_EQ(readAll(readToken, "AB CD\tEF\r\n"),
            (std::vector<Read>{
                {"ABCDEF", R::endCharacter}, {"", R::endCharacter}, {"", R::endOfStream}}));
  EXPECT_EQ(
      readAll(readToken, "12;34\n"),
      (std::vector<Read>{{"12", R::endCharacter}, {"34", R::endCharacter}, {"", R::endOfStream}}));
  EXPECT_EQ(readAll(readToken, "A'B\x1a"
                               "C\n"),
            (std::vector<Read>{{"A", R::endCharacter}, {"B", R::endOfStream}}));
}

TEST(TextReaders, At256CharactersTheReadStopsAndTheRestStays) {
  const std::string line(300, 'x');
  EXPECT_EQ(readAll(readToken, line), (std::vector<Read>{{line.substr(0, 256), R::tooLong}}));
  for (const Reader lineReader : {readLine, readLineThroughView}) {
    EXPECT_EQ(readAll(lineReader, line), (std::vector<Read>{{line.substr(0, 256), R::tooLong}}));
    // The carriage return counts: 255 characters and CR fill the 256.
    EXPECT_EQ(readAll(lineReader, std::string(255, 'y') + "\r\n"),
              (std::vector<Read>{{std::string(255, 'y'), R::tooLong}}));
    EXPECT_EQ(readAll(lineReader, std::string(255, 'y') + "\n"),
              (std::vector<Read>{{std::string(255, 'y'), R::endCharacter}, {"", R::endOfStream}}));
  }
  // Dropped blanks count too: 246 stored characters and 10 blanks.
  EXPECT_EQ(readAll(readToken, std::string(10, ' ') + std::string(300, 'z')),
            (std::vector<Read>{{std::string(246, 'z'), R::tooLong}}));

  // A second call goes on with the 257th character.
  TestRun t;
  t.platform.putFile("in", std::string(256, 'a') + "bc\n");
  auto stream = t.platform.open("in", OpenMode::readBinary);
  std::string text;
  EXPECT_EQ(readLine(*stream, text), R::tooLong);
  EXPECT_EQ(readLine(*stream, text), R::endCharacter);
  EXPECT_EQ(text, "bc");
}

// A stream that reads ahead at most blockSize bytes at a time (none with 0), so that line ends,
// CRs and end-of-file marks fall on every side of a block boundary.
class BlockStream final : public ByteStream {
public:
  BlockStream(std::string bytes, std::size_t blockSize)
      : ByteStream(OpenMode::readBinary), bytes_(std::move(bytes)), blockSize_(blockSize) {}
  int getByte() override {
    return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1;
  }
  std::size_t read(void *, std::size_t) override { return 0; }
  bool seek(std::int64_t, SeekFrom) override { return false; }
  std::int64_t tell() override { return -1; }
  bool close() override { return true; }
  std::string_view buffered() override {
    return std::string_view(bytes_).substr(std::min(pos_, bytes_.size()), blockSize_);
  }
  void consume(std::size_t n) override { pos_ += n; }

protected:
  std::size_t writeBytes(const void *, std::size_t) override { return 0; }

private:
  std::string bytes_;
  std::size_t blockSize_;
  std::size_t pos_ = 0;
};

TEST(TextReaders, ReadAheadBlocksTakeWhatSingleBytesTake) {
  const std::string inputs[] = {
      "AB\r\rCD\r\nEF\n\r\nG\tH\x01\n",
      "x\r\n\x1a"
      "after\n",
      "ab\r\x1a",
      std::string(254, 'q') + "\r\r\r\nrest\n",
      std::string(300, 'w') + "\r\n" + std::string(255, 'v') + "\n",
      "A B;C'D\r\n  E\x1a",
      // Line ends and CRs at every place within the 16-byte steps of the line scan.
      [] {
        std::string text;
        for (int i = 0; i < 40; ++i)
          text += std::string(static_cast<std::size_t>(i % 19), 'k') + (i % 3 == 0 ? "\n" : "\r");
        return text + std::string(40, 'e') + "\x1a";
      }(),
      // Bytes on both sides of ' ' and from 0x80 up at every place of the eight-byte steps of
      // the line scan.
      [] {
        const char around[] = {'\x1f', ' ',    '\x7f', '\x80', '\x9f',
                               '\xa0', '\xff', '\t',   '\r',   '\x01'};
        std::string text;
        for (std::size_t i = 0; i < 90; ++i) {
          text += std::string(i % 13, 'm') + around[i % 10];
          if (i % 7 == 0) text += '\n';
        }
        return text;
      }(),
      // Tabs and other control characters that lines keep, next to line ends, CRs and an
      // end-of-file mark at every place of the eight-byte steps.
      [] {
        const char after[] = {'\n', '\r', '\t', '\x01', '\x1f', '\x1b'};
        std::string text;
        for (std::size_t i = 0; i < 60; ++i)
          text += std::string(i % 11, 'm') + '\t' + std::string(i % 5, 'n') + after[i % 6];
        return text + "\t\x1a";
      }(),
  };
  // Lines seen in place are compared with lines read byte by byte as well (a stream without a
  // read-ahead block always gets the copy).
  for (const Reader reader : {readLine, readToken, readLineThroughView}) {
    for (const std::string &input : inputs) {
      const auto readsWith = [&](std::size_t blockSize) {
        BlockStream stream(input, blockSize);
        std::vector<Read> reads;
        std::string text;
        for (int i = 0; i < 20; ++i) {
          const ReadResult result = reader(stream, text);
          reads.push_back({text, result});
          if (result == ReadResult::endOfStream) break;
        }
        return reads;
      };
      const std::vector<Read> byBytes = readsWith(0);
      for (const std::size_t blockSize : {1u, 2u, 3u, 5u, 64u, 1000u})
        EXPECT_EQ(readsWith(blockSize), byBytes) << input.substr(0, 20) << " " << blockSize;
    }
  }
}

TEST(TextReaders, HexFieldValue) {
  const struct {
    std::string_view text;
    std::size_t position, width;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"5A", 0, 2, 0x5A},   {"5a", 0, 2, 0x5A},     {"5G", 0, 2, 5},        {"G5", 0, 2, {}},
      {"C0:0", 0, 4, 0xC0}, {"ABC", 2, 2, 0xC},     {"ABC", 3, 2, {}},      {"ABC", 9, 2, {}},
      {"", 0, 2, {}},       {"FFFF", 0, 4, 0xFFFF}, {"12345", 1, 3, 0x234}, {":10", 1, 2, 0x10},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(hexFieldValue(c.text, c.position, c.width), c.value)
        << c.text << " at " << c.position << " width " << c.width;
  }
}

} // namespace
