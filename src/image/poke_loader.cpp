#include "image/poke_loader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "image/basic_interpreter.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

namespace {

constexpr std::uint32_t addressSpace = 0x10000;
constexpr std::uint32_t highestAddress = addressSpace - 1;
constexpr int endOfFileMark = 26;
/// Numbers are kept at most this large, so a long run of digits cannot wrap round.
constexpr std::uint32_t saturated = 0xFFFFFFFFu;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The lines of the program without their line ends, up to the end of the text or the
/// end-of-file mark.
class ProgramLines {
public:
  explicit ProgramLines(std::string_view text) : text_(text) {}

  /// The next line; false when the program has ended before it.
  bool next(std::string &line) {
    line.clear();
    while (!ended_) {
      if (at_ >= text_.size() || text_[at_] == endOfFileMark) {
        ended_ = true;
        return !line.empty();
      }
      const char c = text_[at_++];
      if (c == '\n') return true;
      if (c != '\r') line += c;
    }
    return false;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

/// The number a program line starts with; -1 without one.
long lineNumber(std::string_view line) {
  std::size_t p = line.find_first_not_of(" \t");
  if (p == std::string_view::npos || !isDigit(line[p])) return -1;
  long number = 0;
  for (; p < line.size() && isDigit(line[p]); ++p)
    number = std::min(number * 10 + (line[p] - '0'), 999999L);
  return number;
}

/// Keeps what is said, to be printed or dropped later.
class HeldConsole : public Console {
public:
  void write(std::string_view text) override { held += text; }
  std::string held;
};

/// Walks the statements of one line.
class LineScanner {
public:
  explicit LineScanner(std::string_view line) : text_(line) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(text_[pos_]))
      ++pos_;
  }
  void skipDigits() {
    while (!atEnd() && isDigit(text_[pos_]))
      ++pos_;
  }
  /// Skips a text in double quotes, the closing quote included (a line may end inside it).
  void skipQuoted() {
    ++pos_;
    while (!atEnd() && text_[pos_] != '"')
      ++pos_;
    if (!atEnd()) ++pos_;
  }
  /// Takes the keyword when the text goes on with it, in either case.
  bool takeKeyword(std::string_view keyword) {
    if (text_.size() - pos_ < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      if (upper(text_[pos_ + i]) != keyword[i]) return false;
    }
    pos_ += keyword.size();
    return true;
  }
  /// Moves to the ":" that ends the statement (outside quotes) or to the end of the line.
  void skipStatement() {
    while (!atEnd() && text_[pos_] != ':') {
      if (text_[pos_] == '"')
        skipQuoted();
      else
        ++pos_;
    }
  }
  /// A decimal or "&H" hexadecimal number; nullopt when none starts here.
  std::optional<std::uint32_t> number() {
    std::uint64_t value = 0;
    if (isDigit(peek())) {
      while (isDigit(peek()))
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text_[pos_++] - '0'),
                                        saturated);
      return static_cast<std::uint32_t>(value);
    }
    if (peek() != '&' || pos_ + 2 >= text_.size() || upper(text_[pos_ + 1]) != 'H' ||
        hexDigit(text_[pos_ + 2]) < 0)
      return std::nullopt;
    pos_ += 2;
    while (hexDigit(peek()) >= 0)
      value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(hexDigit(text_[pos_++])),
                                      saturated);
    return static_cast<std::uint32_t>(value);
  }
  void advance() { ++pos_; }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

/// Everything poked so far, in a buffer for the whole address space.
struct PokedBytes {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(addressSpace, 0);
  std::uint32_t lowest = highestAddress;
  std::uint32_t highest = 0;
  bool any = false;
};

enum class PokeStatus { stored, failed };

/// The arguments of one POKE statement, the scanner standing behind the keyword: an address and
/// at least one byte, each a plain number.
PokeStatus readPokeStatement(LineScanner &scan, const std::string &line, Console &console,
                             PokedBytes &poked) {
  const auto illegalData = [&] {
    console.write(line + "Illigal data\n");
    return PokeStatus::failed;
  };
  scan.skipBlanks();
  const auto address = scan.number();
  if (!address) return illegalData();
  if (*address > highestAddress) {
    console.write(line + "\nIlligal Address\n");
    return PokeStatus::failed;
  }
  std::uint32_t at = *address;
  std::uint32_t count = 0;
  for (;;) {
    scan.skipBlanks();
    if (scan.atEnd() || scan.peek() == ':') break;
    if (scan.peek() != ',') return illegalData();
    scan.advance();
    scan.skipBlanks();
    const auto value = scan.number();
    if (!value || *value > 255) return illegalData();
    if (at > highestAddress) {
      console.write(line + "\nBuffer over flow.\n");
      return PokeStatus::failed;
    }
    poked.memory[at] = static_cast<std::uint8_t>(*value);
    poked.lowest = std::min(poked.lowest, at);
    poked.highest = std::max(poked.highest, at);
    poked.any = true;
    ++at;
    ++count;
  }
  return count == 0 ? illegalData() : PokeStatus::stored;
}

/// All statements of one line.
PokeStatus readLineStatements(const std::string &line, Console &console, PokedBytes &poked) {
  LineScanner scan(line);
  scan.skipBlanks();
  scan.skipDigits();
  while (!scan.atEnd()) {
    scan.skipBlanks();
    // A label in double quotes may stand before a line's first statement.
    if (scan.peek() == '"') {
      scan.skipQuoted();
      scan.skipBlanks();
    }
    if (scan.takeKeyword("REM")) return PokeStatus::stored;
    if (scan.takeKeyword("POKE")) {
      if (readPokeStatement(scan, line, console, poked) == PokeStatus::failed)
        return PokeStatus::failed;
    } else {
      scan.skipStatement();
    }
    if (scan.peek() == ':') scan.advance();
  }
  return PokeStatus::stored;
}

} // namespace

std::optional<MemoryImage> readPokeLoader(ByteStream &in, Console &console,
                                          std::span<const std::uint32_t> addresses) {
  std::string program;
  char block[1 << 16];
  for (std::size_t got = 0; (got = in.read(block, sizeof block)) > 0;)
    program.append(block, got);

  // A program of plain POKE statements reads as it always has: every POKE counts, wherever it
  // stands. Anything else is run.
  PokedBytes poked;
  std::string line;
  ProgramLines lines(program);
  HeldConsole held;
  std::optional<std::uint32_t> called;
  bool plain = true;
  while (plain && lines.next(line))
    plain = readLineStatements(line, held, poked) == PokeStatus::stored;
  if (!plain) {
    BasicRun run = runBasicLoader(program);
    if (!run.ok) {
      // Where the run stops at the line the POKE reading stopped at, that message says it.
      if (run.errorLine >= 0 && run.errorLine == lineNumber(line))
        console.write(held.held);
      else
        console.say("Loader not run: %s.\n", run.error.c_str());
      return std::nullopt;
    }
    poked.memory = std::move(run.memory);
    poked.lowest = run.lowest;
    poked.highest = run.highest;
    poked.any = run.poked;
    if (run.called) called = run.callAddress;
  }
  MemoryImage image;
  if (!poked.any) return image;
  const std::uint32_t length = poked.highest - poked.lowest + 1;
  if (!image.allocate(length)) {
    console.write("Output Buffer Not Allocated.\n");
    return std::nullopt;
  }
  std::copy_n(poked.memory.begin() + poked.lowest, length, image.data.begin());
  image.start = poked.lowest;
  image.end = poked.highest;
  image.length = length;
  if (!addresses.empty())
    image.execute = addresses.front();
  else if (called)
    image.execute = *called;
  return image;
}
