#include "asm/assembler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <string_view>
#include <utility>

#include "asm/operand_fields.h"
#include "asm/source_line.h"
#include "cpu/instruction.h"
#include "platform/format.h"
#include "symbols/expression.h"
#include "symbols/hash_seed.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace {

constexpr std::uint32_t addressSpace = 0x10000;
/// Open INCLUDE files at once; a file that includes itself stops there.
constexpr std::size_t maxIncludeDepth = 64;
/// Lines read in all, INCLUDE files counted each time: a bound on the work of any source.
constexpr std::size_t maxSourceLines = 1u << 20;
/// Longest operand or EQU value; a longer one is an error, never cut.
constexpr std::size_t maxOperandLength = 256;
/// Statuses of evaluateText beyond those of the expression reader.
constexpr int operandTooLong = -100;
constexpr int operandHoldsNul = -101;
/// Open IF sections, as many as the symbol file allows.
constexpr std::size_t maxConditionalDepth = 254;
/// Bytes a listing row shows.
constexpr std::uint32_t listingRowBytes = 4;

std::string hexText(std::uint32_t value, int digits = 4) {
  std::string text = "$";
  appendHex(text, value, digits);
  return text;
}

enum class Directive : std::uint8_t {
  none,
  org,
  start,
  equ,
  db,
  dw,
  dl,
  incbin,
  include,
  ifSection,
  elseSection,
  endifSection,
  area,
};

/// The letters of a word of at most eight characters in upper case, packed first letter
/// highest and padded with zero bytes; 0 for an empty or longer word. One integer compare then
/// tells a directive.
constexpr std::uint64_t wordKey(std::string_view word) {
  if (word.empty() || word.size() > 8) return 0;
  std::uint64_t key = 0;
  for (const char letter : word) {
    const char c = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    key = key << 8 | static_cast<unsigned char>(c);
  }
  return key << (8 * (8 - word.size()));
}

/// The directive a word names, in any letter case.
Directive directiveOf(std::string_view word) {
  // Most words are labels, operands and mnemonics: the length and the first letter turn them
  // away before the word is packed.
  if (word.size() < 2 || word.size() > 7) return Directive::none;
  switch (word[0]) {
  case 'D':
  case 'E':
  case 'I':
  case 'O':
  case 'S':
  case 'd':
  case 'e':
  case 'i':
  case 'o':
  case 's':
    break;
  default:
    return Directive::none;
  }
  static constexpr std::array<std::pair<std::uint64_t, Directive>, 11> names{{
      {wordKey("ORG"), Directive::org},
      {wordKey("START"), Directive::start},
      {wordKey("EQU"), Directive::equ},
      {wordKey("DB"), Directive::db},
      {wordKey("DW"), Directive::dw},
      {wordKey("DL"), Directive::dl},
      {wordKey("INCBIN"), Directive::incbin},
      {wordKey("INCLUDE"), Directive::include},
      {wordKey("IF"), Directive::ifSection},
      {wordKey("ELSE"), Directive::elseSection},
      {wordKey("ENDIF"), Directive::endifSection},
  }};
  const std::uint64_t key = wordKey(word);
  for (const auto &[name, directive] : names)
    if (key == name) return directive;
  // The symbol file's area lines: SA, SAB, SAS, SAW (and any three letters from SA on).
  constexpr std::uint64_t saKey = wordKey("SA");
  constexpr std::uint64_t firstTwoLetters = 0xFFFFull << 48;
  if (word.size() <= 3 && (key & firstTwoLetters) == saKey) return Directive::area;
  return Directive::none;
}

/// The lists of a run that grow with the source, from the run's memory resource.
template <typename T> using LargeVector = std::pmr::vector<T>;

/// A line of a file read in the first pass.
struct LineRef {
  std::uint32_t file = 0;
  std::uint32_t number = 0;
  std::string_view text;
};

enum class StatementKind : std::uint8_t { instruction, db, dw, dl, incbin, start };

/// A line that gives bytes (or the execute address), laid out in the first pass.
struct Statement {
  const OpcodeEntry *row = nullptr;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t line = 0;
  std::uint32_t region = 0;
  /// The operands are operandCount texts of the assembler's operand store from firstOperand on.
  std::uint32_t firstOperand = 0;
  std::uint32_t operandCount = 0;
  std::uint32_t picture = 0; ///< INCBIN: index of its bytes among the pictures read
  StatementKind kind = StatementKind::db;
};

struct Region {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint32_t line = 0; ///< the ORG line
  std::uint32_t imageOffset = 0;
};

/// resolving: on the stack of the names being worked out; blocked: found without a value in the
/// current working-out, pending again after it.
enum class SymbolState : std::uint8_t { resolved, pending, resolving, blocked, failed };

/// A label name has at most this many characters.
constexpr std::size_t maxNameLength = 16;

/// The count bytes (at most 8) from text on as the low bytes of a word of this machine, the rest
/// zero. Read in a few loads that stay inside the text: a name is read straight from its line.
std::uint64_t littleEndianWord(const char *text, std::size_t count) {
  const auto at = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(text[i])}; };
  if (count >= 4) {
    // Two loads of four bytes that overlap when count is less than 8.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + count - 4, 4);
    return first | std::uint64_t{last} << (8 * (count - 4));
  }
  if (count == 0) return 0;
  return at(0) | at(count / 2) << (8 * (count / 2)) | at(count - 1) << (8 * (count - 1));
}

/// A name zero-padded to two words: hashing and comparing names take two words each.
struct NameKey {
  std::array<std::uint64_t, 2> words{};
  std::uint8_t length = 0;

  /// The key of a name of at most maxNameLength characters.
  explicit NameKey(std::string_view name) : length(static_cast<std::uint8_t>(name.size())) {
    const std::size_t count = std::min(name.size(), maxNameLength);
    if constexpr (std::endian::native == std::endian::little) {
      if (count > 8) {
        std::memcpy(&words[0], name.data(), 8);
        std::memcpy(&words[1], name.data() + count - 8, 8);
        words[1] >>= 8 * (16 - count);
      } else {
        words[0] = littleEndianWord(name.data(), count);
      }
    } else {
      std::array<char, maxNameLength> letters{};
      std::copy_n(name.begin(), count, letters.begin());
      std::memcpy(words.data(), letters.data(), letters.size());
    }
  }
  /// The hash under a table's seed: no choice of names makes them collide in every run.
  std::uint32_t hash(std::uint64_t seed) const {
    std::uint64_t mixed = (words[0] ^ seed ^ length) * 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 29) ^ words[1] ^ (seed >> 17)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::uint32_t>(mixed >> 32);
  }
};

/// A name of the source in 32 bytes, two to a cache line: the second pass looks names up in no
/// particular order.
struct Symbol {
  explicit Symbol(const NameKey &key) : words(key.words), length(key.length) {}
  bool named(const NameKey &key) const {
    return words[0] == key.words[0] && words[1] == key.words[1] && length == key.length;
  }
  std::string_view name() const { return {reinterpret_cast<const char *>(words.data()), length}; }

  std::array<std::uint64_t, 2> words; ///< the name, as in its NameKey
  std::uint32_t value = 0;
  std::uint32_t line = 0;
  std::uint32_t expression = 0; ///< of a pending EQU: its index among the expressions kept
  std::uint8_t length;
  SymbolState state = SymbolState::resolved;
  bool inCycle = false; ///< defined through itself
};
static_assert(sizeof(Symbol) == 32);

/// A definition of a name: a label at an address, or an EQU with its expression. A further
/// definition of a name is accepted when it gives the same value.
struct Definition {
  std::string_view name;
  std::uint32_t line = 0;
  bool isLabel = false;
  std::uint32_t address = 0;
  std::string_view expression;
};

/// The symbols in the order they were defined, found by name through an open-addressed table of
/// their indexes, each slot with the name's hash, so that a probe touches a symbol only where the
/// hash matches. The table is kept at most three quarters full: eight slots share a cache line,
/// so the longer probe runs cost little, and a smaller table stays in the processor's caches
/// (with half full, the lookups of a large source took about a tenth more time). Names have at
/// most maxNameLength characters. A reference to a symbol stays valid until the next one is
/// added.
class SymbolTable {
public:
  static constexpr std::uint32_t none = 0xFFFFFFFF;

  /// The index of the name's symbol, or none.
  std::uint32_t find(std::string_view name) const {
    if (slots_.empty() || name.size() > maxNameLength) return none;
    const NameKey key(name);
    const std::uint32_t hash = key.hash(seed_);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.index == none) return none;
      if (slot.hash == hash && symbols_[slot.index].named(key)) return slot.index;
    }
  }

  /// The index of the name's symbol, added when new, and whether it was added.
  std::pair<std::uint32_t, bool> insert(std::string_view name) {
    makeRoom(1);
    const NameKey key(name);
    const std::uint32_t hash = key.hash(seed_);
    std::size_t at = hash & mask();
    for (;; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.index == none) break;
      if (slot.hash == hash && symbols_[slot.index].named(key)) return {slot.index, false};
    }
    const auto index = static_cast<std::uint32_t>(symbols_.size());
    symbols_.emplace_back(key);
    slots_[at] = {hash, index};
    return {index, true};
  }

  Symbol &operator[](std::uint32_t index) { return symbols_[index]; }

  /// Room for count symbols, so that adding them does not move the list.
  void reserve(std::size_t count) { symbols_.reserve(count); }
  /// Slots for count more symbols, so that adding them does not rebuild the table.
  void makeRoom(std::size_t count) {
    std::size_t size = slots_.empty() ? 1024 : slots_.size();
    while (4 * (symbols_.size() + count) > 3 * size)
      size *= 2;
    if (size != slots_.size()) rebuild(size);
  }

private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t index = none;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::uint64_t seed_ = freshHashSeed();
  // Makes the table size slots, a larger power of two. The slots move over in their order, with
  // the hashes they hold: each lands near its old place or near a multiple of the old size from
  // it, so reads and writes run through memory in order instead of at random.
  void rebuild(std::size_t size) {
    LargeVector<Slot> old(size, Slot{}, slots_.get_allocator());
    old.swap(slots_);
    for (const Slot &slot : old) {
      if (slot.index == none) continue;
      std::size_t at = slot.hash & mask();
      while (slots_[at].index != none)
        at = (at + 1) & mask();
      slots_[at] = slot;
    }
  }

  LargeVector<Symbol> symbols_;
  LargeVector<Slot> slots_;
};

class Assembler;

/// The names of the source for the expression evaluator; a pending EQU is worked out when it is
/// first asked for.
class SourceNames final : public NameValues {
public:
  explicit SourceNames(Assembler &assembler) : assembler_(assembler) {}
  std::optional<std::uint32_t> valueOf(std::string_view name) const override;

private:
  Assembler &assembler_;
};

struct Evaluated {
  bool ok = false;
  std::uint32_t value = 0;
};

class Assembler {
public:
  Assembler(AssemblerFiles &files, Assembly &result, bool withListing)
      : files_(files), result_(result), withListing_(withListing) {}

  void run(const std::string &sourceName);
  std::optional<std::uint32_t> valueOf(std::string_view name);
  void settle(std::uint32_t root);

private:
  // First pass.
  void readFile(const std::string &name, std::uint32_t includeLine);
  void firstPassLine(std::uint32_t lineIndex);
  void conditional(Directive directive, std::string_view operandText, std::uint32_t lineIndex,
                   bool labelled);
  void defineLabel(std::string_view name, std::uint32_t lineIndex);
  void defineName(std::string_view name, std::string_view expression, std::uint32_t lineIndex);
  void enterDefinitions();
  void addStatement(Statement statement);
  std::optional<std::uint32_t> sizeOf(StatementKind kind, std::span<const std::string_view> ops,
                                      std::uint32_t lineIndex);
  void startRegion(std::uint32_t address, std::uint32_t lineIndex);

  // Between the passes and second pass.
  void resolveNames();
  void checkRedefinitions();
  void secondPass();
  void emit(const Statement &statement);
  void buildImage();
  void buildListing();

  Evaluated evaluate(std::string_view text, std::uint32_t lineIndex, bool mustBeKnownNow = false);
  ExpressionResult evaluateText(std::string_view text);
  void clearLastEvaluation();
  std::string_view withoutBlanks(std::string_view text);
  void error(std::uint32_t lineIndex, const std::string &text);

  AssemblerFiles &files_;
  Assembly &result_;
  bool withListing_ = false;
  std::deque<std::string> fileNames_;
  /// The text of each file name read, so that a file included many times is held once.
  std::map<std::string, std::string_view, std::less<>> textOf_;
  LargeVector<LineRef> lines_;
  LargeVector<Statement> statements_;
  /// The operands of all statements, one after the other: no list of its own per line.
  OperandStore operands_;
  std::vector<std::vector<std::uint8_t>> pictures_; ///< the bytes of each INCBIN
  std::vector<Statement> startStatements_;
  std::vector<Region> regions_;
  bool inRegion_ = false;
  std::uint32_t cursor_ = 0;
  bool beyondReported_ = false;

  SymbolTable symbols_;
  std::vector<std::uint32_t> equOrder_; ///< the pending EQUs, in the order of their lines
  /// Definitions read and not yet entered in the table; see enterDefinitions.
  LargeVector<Definition> definitions_;
  std::vector<Definition> redefinitions_;
  std::vector<std::string_view> expressions_; ///< of the pending EQUs
  std::deque<std::string> copies_; ///< EQU expressions without their blanks, where they had some
  // What the last evaluation met; the names are symbol indexes.
  std::string missingName_;                     ///< a name no definition has
  bool brokenName_ = false;                     ///< a name whose own definition failed
  std::uint32_t waitingOn_ = SymbolTable::none; ///< a pending name
  std::uint32_t cycleAt_ = SymbolTable::none;   ///< a name being worked out, met again
  std::vector<std::uint32_t> settling_;
  std::vector<std::uint32_t> blocked_;

  std::size_t includeDepth_ = 0;
  bool stopped_ = false; ///< reading ended early: no further line is read
  bool skipping_ = false;
  std::vector<bool> savedSkipping_;

  std::vector<std::uint8_t> bytes_; ///< all regions, one after the other
  std::vector<std::pair<std::uint32_t, std::string>> lineErrors_; ///< by line index
};

std::optional<std::uint32_t> SourceNames::valueOf(std::string_view name) const {
  return assembler_.valueOf(name);
}

void Assembler::error(std::uint32_t lineIndex, const std::string &text) {
  ++result_.errorCount;
  if (result_.errorCount > maxReportedErrors) return;
  const LineRef &line = lines_[lineIndex];
  std::string message = fileNames_[line.file];
  message += ':';
  appendDecimal(message, line.number);
  message += ": error: ";
  message += text;
  message += "\n ";
  message += line.text;
  message += '\n';
  lineErrors_.emplace_back(lineIndex, std::move(message));
}

std::optional<std::uint32_t> Assembler::valueOf(std::string_view name) {
  const std::uint32_t index = symbols_.find(name);
  if (index == SymbolTable::none) {
    if (missingName_.empty()) missingName_ = name;
    return std::nullopt;
  }
  const Symbol &symbol = symbols_[index];
  switch (symbol.state) {
  case SymbolState::resolved:
    return symbol.value;
  case SymbolState::pending:
    if (waitingOn_ == SymbolTable::none) waitingOn_ = index;
    return std::nullopt;
  case SymbolState::resolving:
    if (cycleAt_ == SymbolTable::none) cycleAt_ = index;
    brokenName_ = true;
    return std::nullopt;
  case SymbolState::blocked:
  case SymbolState::failed:
    brokenName_ = true;
    return std::nullopt;
  }
  return std::nullopt;
}

// Most operands are a lone name. Such a text reads as a name in an expression too (a name is no
// number: it cannot start with a digit, "$", "&" or a quote), so it is looked up directly.
ExpressionResult Assembler::evaluateText(std::string_view text) {
  // Never cut: a shortened operand would assemble to other bytes.
  if (text.size() > maxOperandLength) return {operandTooLong, 0, false};
  if (text.find('\0') != std::string_view::npos) return {operandHoldsNul, 0, false};
  if (checkLabelName(text) == kOk) {
    const std::optional<std::uint32_t> value = valueOf(text);
    return {kOk, value.value_or(0), !value};
  }
  return evaluateExpression(SourceNames(*this), text);
}

void Assembler::clearLastEvaluation() {
  missingName_.clear();
  waitingOn_ = SymbolTable::none;
  brokenName_ = false;
  cycleAt_ = SymbolTable::none;
}

// Works out a pending EQU and the pending names it needs, depth first on a stack of its own, so
// that a long chain of names costs no depth of the call stack. Each evaluation either gives the
// top name its value, puts a further pending name on the stack, or blocks the top name, so the
// work is linear in the names and their uses. Blocked names are pending again at the end: a
// later definition may still give them a value. No symbol is added meanwhile, so references to
// them stay valid.
void Assembler::settle(std::uint32_t root) {
  settling_.assign(1, root);
  symbols_[root].state = SymbolState::resolving;
  while (!settling_.empty()) {
    Symbol &top = symbols_[settling_.back()];
    clearLastEvaluation();
    const ExpressionResult value = evaluateText(expressions_[top.expression]);
    if (value.status == kOk && !value.undefined) {
      top.state = SymbolState::resolved;
      top.value = value.value;
      settling_.pop_back();
      continue;
    }
    if (value.status == kOk && waitingOn_ != SymbolTable::none) {
      symbols_[waitingOn_].state = SymbolState::resolving;
      settling_.push_back(waitingOn_);
      continue;
    }
    if (cycleAt_ != SymbolTable::none) {
      const auto from = std::find(settling_.begin(), settling_.end(), cycleAt_);
      for (auto at = from; at != settling_.end(); ++at)
        symbols_[*at].inCycle = true;
    }
    top.state = SymbolState::blocked;
    blocked_.push_back(settling_.back());
    settling_.pop_back();
  }
  for (const std::uint32_t index : blocked_)
    symbols_[index].state = SymbolState::pending;
  blocked_.clear();
}

std::string expressionProblem(int status) {
  switch (status) {
  case operandTooLong:
    return "operand longer than " + std::to_string(maxOperandLength) + " characters";
  case operandHoldsNul:
    return "operand holds a NUL byte";
  case kIllegalOperand:
    return "bad operand";
  case 7:
    return "parenthesis not closed";
  case kLabelTypeMismatch:
    return "bad number or name";
  case 14:
    return "cannot calculate (division by zero, or \"(\" after an operand)";
  default:
    return "bad operand";
  }
}

/// "$" or "&H" with one to eight hex digits: an address of the source that may exceed 16 bits,
/// as relative targets below 0 or above $FFFF are written.
std::optional<std::uint32_t> wideHexNumber(std::string_view text) {
  std::size_t prefix = 0;
  if (text.starts_with("$"))
    prefix = 1;
  else if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
    prefix = 2;
  else
    return std::nullopt;
  const std::string_view digits = text.substr(prefix);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

Evaluated Assembler::evaluate(std::string_view text, std::uint32_t lineIndex, bool mustBeKnownNow) {
  if (text.empty()) {
    error(lineIndex, "missing operand");
    return {};
  }
  if (const auto wide = wideHexNumber(text)) return {true, *wide};
  if (!definitions_.empty()) enterDefinitions();
  // Most operands are a name whose value is known: read straight from the table. Only label
  // names are defined, so a text the table holds is one.
  const std::uint32_t index = symbols_.find(text);
  if (index != SymbolTable::none && symbols_[index].state == SymbolState::resolved)
    return {true, symbols_[index].value};
  ExpressionResult value;
  for (;;) {
    clearLastEvaluation();
    value = evaluateText(text);
    if (value.status != kOk || !value.undefined || waitingOn_ == SymbolTable::none) break;
    // A name defined by an EQU not worked out yet: work it out, then evaluate again.
    const std::uint32_t pending = waitingOn_;
    settle(pending);
    if (symbols_[pending].state != SymbolState::resolved) break;
  }
  if (value.status != kOk) {
    error(lineIndex, expressionProblem(value.status) + " in \"" + std::string(text) + "\"");
    return {};
  }
  if (!value.undefined) return {true, value.value};
  if (!missingName_.empty()) {
    error(lineIndex,
          (mustBeKnownNow ? "label not defined before this line: " : "undefined label ") +
              missingName_);
  } else if (!brokenName_ || mustBeKnownNow) {
    error(lineIndex, "value not known here: \"" + std::string(text) + "\"");
  }
  return {};
}

void Assembler::run(const std::string &sourceName) {
  readFile(sourceName, 0);
  enterDefinitions();
  if (!savedSkipping_.empty() && !lines_.empty())
    error(static_cast<std::uint32_t>(lines_.size() - 1),
          "IF without ENDIF at the end of the source");
  resolveNames();
  checkRedefinitions();
  secondPass();
  if (result_.errorCount == 0) buildImage();
  if (result_.errorCount == 0 && withListing_) buildListing();
  // Reported in the order of the lines read, whichever pass found them.
  std::stable_sort(lineErrors_.begin(), lineErrors_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &[line, message] : lineErrors_)
    result_.errors.push_back(std::move(message));
}

void Assembler::readFile(const std::string &name, std::uint32_t includeLine) {
  std::string_view content;
  if (auto known = textOf_.find(name); known != textOf_.end()) {
    content = known->second;
  } else {
    std::optional<SourceText> text = files_.readText(name);
    if (!text) {
      if (lines_.empty()) {
        // The source itself: reported without a line.
        ++result_.errorCount;
        result_.errors.push_back(name + ": error: cannot read the source file\n");
      } else {
        error(includeLine, "cannot read INCLUDE file " + name);
      }
      return;
    }
    result_.texts.push_back(std::move(*text));
    // Deque elements stay in place, so views into earlier texts stay valid.
    content = std::string_view(result_.texts.back().data(), result_.texts.back().size());
    textOf_.emplace(name, content);
  }
  const auto fileIndex = static_cast<std::uint32_t>(fileNames_.size());
  fileNames_.push_back(name);
  // Room for the lines at once, guessed from the size (the disassembler's lines are longer than
  // 16 bytes), so that the lists are seldom copied as they grow.
  const std::size_t lineCount = lines_.size() + content.size() / 16 + 1;
  if (lineCount > lines_.capacity()) {
    const std::size_t room = std::max(lineCount, 2 * lines_.capacity());
    // A line gives at most one statement and defines at most one name.
    lines_.reserve(room);
    statements_.reserve(room);
    symbols_.reserve(room);
    definitions_.reserve(room);
  }
  std::uint32_t number = 0;
  std::size_t at = 0;
  while (at < content.size() && !stopped_) {
    if (lines_.size() >= maxSourceLines) {
      error(static_cast<std::uint32_t>(lines_.size() - 1),
            "more than " + std::to_string(maxSourceLines) + " lines read; reading stops here");
      stopped_ = true;
      break;
    }
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    const auto lineIndex = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back({fileIndex, ++number, line});
    firstPassLine(lineIndex);
  }
}

void Assembler::conditional(Directive directive, std::string_view operandText,
                            std::uint32_t lineIndex, bool labelled) {
  const std::vector<std::string> operands = splitOperands(operandText);
  if (labelled) {
    error(lineIndex, "IF, ELSE and ENDIF take no label");
    return;
  }
  if (directive == Directive::ifSection) {
    if (operands.size() != 1) {
      error(lineIndex, "IF takes one operand");
      return;
    }
    if (savedSkipping_.size() >= maxConditionalDepth) {
      error(lineIndex, "IF sections nested too deeply");
      return;
    }
    // The condition is worked out even in a skipped section, as the symbol file does.
    const Evaluated condition = evaluate(operands[0], lineIndex, true);
    savedSkipping_.push_back(skipping_);
    if (!skipping_) skipping_ = condition.ok && condition.value == 0;
    return;
  }
  if (!operands.empty()) {
    error(lineIndex, "ELSE and ENDIF take no operand");
    return;
  }
  if (savedSkipping_.empty()) {
    error(lineIndex, directive == Directive::elseSection ? "ELSE without IF" : "ENDIF without IF");
    return;
  }
  if (directive == Directive::elseSection) {
    if (!savedSkipping_.back()) skipping_ = !skipping_;
  } else {
    skipping_ = savedSkipping_.back();
    savedSkipping_.pop_back();
  }
}

// Names reach defineLabel and defineName as words of label characters.
void Assembler::defineLabel(std::string_view name, std::uint32_t lineIndex) {
  if (checkLabelNameOfLabelCharacters(name) != kOk) {
    error(lineIndex, "bad label name " + std::string(name));
    return;
  }
  if (!inRegion_) {
    error(lineIndex, "label " + std::string(name) + " before the first ORG");
    return;
  }
  definitions_.push_back({name, lineIndex, true, cursor_, {}});
}

std::string_view Assembler::withoutBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  if (std::none_of(text.begin(), text.end(), blank)) return text;
  std::string &kept = copies_.emplace_back();
  for (const char c : text)
    if (!blank(c)) kept.push_back(c);
  return kept;
}

void Assembler::defineName(std::string_view name, std::string_view expression,
                           std::uint32_t lineIndex) {
  if (checkLabelNameOfLabelCharacters(name) != kOk) {
    error(lineIndex, "bad label name " + std::string(name));
    return;
  }
  // Blanks go, also those inside quotes.
  const std::string_view text = withoutBlanks(expression);
  if (text.empty()) {
    error(lineIndex, "EQU without a value");
    return;
  }
  definitions_.push_back({name, lineIndex, false, 0, text});
}

// Definitions are collected and entered in the order of their lines, all those read so far at
// once, before anything is evaluated: the table grows once for them, and the walk through the
// table (larger than the caches) does not take turns with the reading of lines, which was
// measurably slower.
void Assembler::enterDefinitions() {
  symbols_.makeRoom(definitions_.size());
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    const Definition &definition = definitions_[i];
    const auto [index, added] = symbols_.insert(definition.name);
    if (!added) {
      redefinitions_.push_back(definition);
      continue;
    }
    Symbol &symbol = symbols_[index];
    symbol.line = definition.line;
    if (definition.isLabel) {
      symbol.value = definition.address;
      continue;
    }
    if (const auto wide = wideHexNumber(definition.expression)) {
      symbol.value = *wide;
      continue;
    }
    symbol.state = SymbolState::pending;
    symbol.expression = static_cast<std::uint32_t>(expressions_.size());
    expressions_.push_back(definition.expression);
    equOrder_.push_back(index);
  }
  definitions_.clear();
}

void Assembler::startRegion(std::uint32_t address, std::uint32_t lineIndex) {
  if (address >= addressSpace) {
    error(lineIndex, "ORG " + hexText(address) + " beyond $FFFF");
    inRegion_ = false;
    return;
  }
  regions_.push_back({address, 0, lineIndex, 0});
  inRegion_ = true;
  cursor_ = address;
  beyondReported_ = false;
}

std::optional<std::uint32_t> Assembler::sizeOf(StatementKind kind,
                                               std::span<const std::string_view> operands,
                                               std::uint32_t lineIndex) {
  if (operands.empty()) {
    error(lineIndex, "missing operand");
    return std::nullopt;
  }
  for (const std::string_view operand : operands) {
    if (operand.empty()) {
      error(lineIndex, "empty operand");
      return std::nullopt;
    }
  }
  switch (kind) {
  case StatementKind::db: {
    std::uint32_t size = 0;
    for (const std::string_view operand : operands) {
      const bool string = operand.size() >= 2 && operand.front() == '"' && operand.back() == '"';
      if (string && operand.size() == 2) {
        error(lineIndex, "empty string");
        return std::nullopt;
      }
      size += string ? static_cast<std::uint32_t>(operand.size() - 2) : 1;
    }
    return size;
  }
  case StatementKind::dw:
    return static_cast<std::uint32_t>(2 * operands.size());
  case StatementKind::dl:
    if (operands.size() != 2) {
      error(lineIndex, "DL takes a byte and an address");
      return std::nullopt;
    }
    return 3;
  default:
    return 0;
  }
}

void Assembler::addStatement(Statement statement) {
  if (statement.kind == StatementKind::start) {
    startStatements_.push_back(std::move(statement));
    return;
  }
  if (!inRegion_) {
    error(statement.line, "no ORG before the first byte");
    return;
  }
  statement.address = cursor_;
  const std::uint64_t end = std::uint64_t{cursor_} + statement.size;
  if (end > addressSpace) {
    if (!beyondReported_)
      error(statement.line,
            "address beyond $FFFF (" +
                hexText(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - 1, 0xFFFFFFFFu))) +
                ")");
    beyondReported_ = true;
    return;
  }
  cursor_ = static_cast<std::uint32_t>(end);
  regions_.back().size += statement.size;
  statement.region = static_cast<std::uint32_t>(regions_.size() - 1);
  statements_.push_back(std::move(statement));
}

void Assembler::firstPassLine(std::uint32_t lineIndex) {
  SourceLine line;
  const std::string_view problem = splitSourceLine(lines_[lineIndex].text, line);
  if (!problem.empty()) {
    if (!skipping_) error(lineIndex, std::string(problem));
    return;
  }

  // Which word is the line's: "NAME:", "NAME EQU", a label without colon at column 0 before
  // a word, or the word itself.
  std::string_view label;
  std::string_view word = line.lead;
  std::string_view operandText = line.rest;
  if (line.leadColon) {
    label = line.lead;
    word = line.second;
    operandText = line.afterSecond;
  } else if (!line.lead.empty()) {
    const std::string_view second = line.second;
    // Only EQU and the area words, of two or three letters, make the lead word a name.
    const Directive secondDirective = second.size() <= 3 ? directiveOf(second) : Directive::none;
    // Only a word at column 0 before another word needs the look at the tables.
    const auto leadIsWord = [&] {
      return directiveOf(line.lead) != Directive::none || rowOfMnemonic(line.lead) != nullptr;
    };
    if (secondDirective == Directive::equ || secondDirective == Directive::area ||
        (line.leadAtColumn0 && !second.empty() && !leadIsWord())) {
      label = line.lead;
      word = second;
      operandText = line.afterSecond;
    }
  }
  const Directive directive = directiveOf(word);

  if (directive == Directive::ifSection || directive == Directive::elseSection ||
      directive == Directive::endifSection) {
    conditional(directive, operandText, lineIndex, !label.empty());
    return;
  }
  if (skipping_) return;

  if (word.empty()) {
    if (operandText.find_first_not_of(" \t") != std::string_view::npos) {
      error(lineIndex, "expected a label, a directive or a mnemonic");
      return;
    }
    if (!label.empty()) defineLabel(label, lineIndex);
    return;
  }

  switch (directive) {
  case Directive::area:
    // Data areas of a symbol file describe the image for the disassembler; the source holds
    // the bytes and the labels of those areas already.
    return;
  case Directive::equ:
    if (label.empty()) {
      error(lineIndex, "EQU without a name");
      return;
    }
    defineName(label, operandText, lineIndex);
    return;
  case Directive::include: {
    if (!label.empty()) {
      error(lineIndex, "INCLUDE takes no label");
      return;
    }
    const std::vector<std::string> operands = splitOperands(operandText);
    if (operands.size() != 1 || operands[0].size() < 3 || operands[0].front() != '(' ||
        operands[0].back() != ')') {
      error(lineIndex, "INCLUDE needs a file name in parentheses");
      return;
    }
    if (includeDepth_ >= maxIncludeDepth) {
      error(lineIndex, "INCLUDE files nested more than " + std::to_string(maxIncludeDepth) +
                           " deep; reading stops here");
      stopped_ = true;
      return;
    }
    ++includeDepth_;
    readFile(operands[0].substr(1, operands[0].size() - 2), lineIndex);
    --includeDepth_;
    return;
  }
  case Directive::org: {
    const std::vector<std::string> operands = splitOperands(operandText);
    if (operands.size() != 1) {
      error(lineIndex, "ORG takes one address");
      return;
    }
    const Evaluated address = evaluate(operands[0], lineIndex, true);
    if (!address.ok) {
      inRegion_ = false;
      return;
    }
    startRegion(address.value, lineIndex);
    if (!label.empty()) defineLabel(label, lineIndex);
    return;
  }
  default:
    break;
  }

  if (!label.empty()) defineLabel(label, lineIndex);

  Statement statement;
  statement.line = lineIndex;
  statement.firstOperand = static_cast<std::uint32_t>(operands_.size());
  operands_.append(operandText);
  statement.operandCount = static_cast<std::uint32_t>(operands_.size() - statement.firstOperand);
  // Nothing is added to the store below, so the view stays valid.
  const std::span<const std::string_view> operands(operands_.data() + statement.firstOperand,
                                                   statement.operandCount);
  switch (directive) {
  case Directive::start:
    if (operands.size() != 1) {
      error(lineIndex, "START takes one address");
      return;
    }
    statement.kind = StatementKind::start;
    break;
  case Directive::db:
  case Directive::dw:
  case Directive::dl: {
    statement.kind = directive == Directive::db   ? StatementKind::db
                     : directive == Directive::dw ? StatementKind::dw
                                                  : StatementKind::dl;
    const std::optional<std::uint32_t> size = sizeOf(statement.kind, operands, lineIndex);
    if (!size) return;
    statement.size = *size;
    break;
  }
  case Directive::incbin: {
    if (operands.size() != 1 || operands[0].size() < 3 || operands[0].front() != '(' ||
        operands[0].back() != ')') {
      error(lineIndex, "INCBIN needs a file name in parentheses");
      return;
    }
    const std::string name(operands[0].substr(1, operands[0].size() - 2));
    std::string why;
    std::optional<std::vector<std::uint8_t>> picture = files_.readPicture(name, why);
    if (!picture) {
      error(lineIndex, "INCBIN " + name + ": " + why);
      return;
    }
    if (picture->empty()) {
      error(lineIndex, "INCBIN " + name + ": the picture holds no bytes");
      return;
    }
    statement.kind = StatementKind::incbin;
    statement.size =
        static_cast<std::uint32_t>(std::min<std::size_t>(picture->size(), addressSpace));
    statement.picture = static_cast<std::uint32_t>(pictures_.size());
    pictures_.push_back(std::move(*picture));
    break;
  }
  default: {
    const OpcodeEntry *row = rowOfMnemonic(word);
    if (row == nullptr) {
      error(lineIndex, "unknown mnemonic " + std::string(word));
      return;
    }
    const int expected = operandCount(*row);
    if (static_cast<int>(operands.size()) != expected) {
      error(lineIndex, std::string(row->mnemonic) + " takes " + std::to_string(expected) +
                           (expected == 1 ? " operand" : " operands"));
      return;
    }
    statement.kind = StatementKind::instruction;
    statement.row = row;
    statement.size = row->length;
    break;
  }
  }
  addStatement(std::move(statement));
}

void Assembler::resolveNames() {
  for (const std::uint32_t index : equOrder_)
    if (symbols_[index].state == SymbolState::pending) settle(index);
  // What is left has no value; each says why on its own line.
  for (const std::uint32_t index : equOrder_) {
    Symbol &symbol = symbols_[index];
    if (symbol.state != SymbolState::pending) continue;
    clearLastEvaluation();
    const ExpressionResult value = evaluateText(expressions_[symbol.expression]);
    symbol.state = SymbolState::failed;
    const std::string name(symbol.name());
    if (value.status != kOk)
      error(symbol.line, expressionProblem(value.status) + " in \"" +
                             std::string(expressions_[symbol.expression]) + "\"");
    else if (!missingName_.empty())
      error(symbol.line, "undefined label " + missingName_);
    else if (symbol.inCycle)
      error(symbol.line, name + " is defined through itself");
    else
      error(symbol.line, name + " is defined through a name without a value");
  }
}

void Assembler::checkRedefinitions() {
  for (const Definition &again : redefinitions_) {
    const Symbol &first = symbols_[symbols_.find(again.name)];
    if (first.state != SymbolState::resolved) continue;
    std::uint32_t value = again.address;
    if (!again.isLabel) {
      const Evaluated evaluated = evaluate(again.expression, again.line);
      if (!evaluated.ok) continue;
      value = evaluated.value;
    }
    if (value == first.value) continue;
    const LineRef &where = lines_[first.line];
    error(again.line, "label " + std::string(again.name) + " defined twice: " + hexText(value) +
                          " here, " + hexText(first.value) + " at " + fileNames_[where.file] + ":" +
                          std::to_string(where.number));
  }
}

void Assembler::emit(const Statement &statement) {
  const std::uint32_t line = statement.line;
  std::vector<std::uint8_t> &out = bytes_;
  const auto putByte = [&](std::uint32_t value, int operand) {
    if (value > 0xFF) {
      error(line, "value " + hexText(value, 2) + " out of range 0..$FF (operand " +
                      std::to_string(operand + 1) + ")");
      value = 0;
    }
    out.push_back(static_cast<std::uint8_t>(value));
  };
  const auto putWord = [&](std::uint32_t value, int operand) {
    if (value > 0xFFFF) {
      error(line, "value " + hexText(value) + " out of range 0..$FFFF (operand " +
                      std::to_string(operand + 1) + ")");
      value = 0;
    }
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  };
  const std::size_t before = out.size();
  const std::span<const std::string_view> operands(operands_.data() + statement.firstOperand,
                                                   statement.operandCount);

  switch (statement.kind) {
  case StatementKind::start: {
    const Evaluated value = evaluate(operands[0], line);
    if (!value.ok) break;
    if (value.value > 0xFFFF)
      error(line, "START " + hexText(value.value) + " out of range 0..$FFFF");
    else
      result_.image.execute = value.value;
    break;
  }
  case StatementKind::db:
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const std::string_view operand = operands[i];
      if (operand.size() >= 2 && operand.front() == '"' && operand.back() == '"') {
        out.insert(out.end(), operand.begin() + 1, operand.end() - 1);
        continue;
      }
      const Evaluated value = evaluate(operand, line);
      putByte(value.ok ? value.value : 0, static_cast<int>(i));
    }
    break;
  case StatementKind::dw:
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const Evaluated value = evaluate(operands[i], line);
      putWord(value.ok ? value.value : 0, static_cast<int>(i));
    }
    break;
  case StatementKind::dl: {
    const Evaluated key = evaluate(operands[0], line);
    putByte(key.ok ? key.value : 0, 0);
    const Evaluated target = evaluate(operands[1], line);
    putWord(target.ok ? target.value : 0, 1);
    break;
  }
  case StatementKind::incbin:
    out.insert(out.end(), pictures_[statement.picture].begin(),
               pictures_[statement.picture].begin() + statement.size);
    break;
  case StatementKind::instruction: {
    const OpcodeEntry &row = *statement.row;
    std::array<std::uint32_t, 2> values{};
    bool known = true;
    for (std::size_t i = 0; i < operands.size() && i < values.size(); ++i) {
      const Evaluated value = evaluate(operands[i], line);
      known = known && value.ok;
      values[i] = value.value;
    }
    if (!known) {
      out.resize(out.size() + row.length, 0);
      break;
    }
    const auto count = static_cast<int>(operands.size());
    const EncodedInstruction encoded = encodeRow(
        row, std::span<const std::uint32_t>(values.data(), operands.size()), statement.address);
    if (encoded.status != EncodeStatus::ok) {
      error(line, fieldProblem(row, statement.address, values.data(), count));
      out.resize(out.size() + row.length, 0);
      break;
    }
    out.insert(out.end(), encoded.bytes.begin(), encoded.bytes.begin() + row.length);
    break;
  }
  }
  // Every statement fills exactly the room the first pass gave it.
  out.resize(before + statement.size, 0);
}

void Assembler::secondPass() {
  // A region's statements follow each other, so its bytes are one run of bytes_.
  std::size_t lastRegion = regions_.size();
  for (std::size_t k = 0; k < statements_.size(); ++k) {
    const Statement &statement = statements_[k];
    if (statement.region != lastRegion) {
      lastRegion = statement.region;
      regions_[lastRegion].imageOffset = static_cast<std::uint32_t>(bytes_.size());
    }
    emit(statement);
  }
  for (const Statement &statement : startStatements_)
    emit(statement);
}

void Assembler::buildImage() {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < regions_.size(); ++i)
    if (regions_[i].size != 0) order.push_back(i);
  if (order.empty()) {
    ++result_.errorCount;
    result_.errors.push_back(fileNames_.empty()
                                 ? std::string("error: no bytes\n")
                                 : fileNames_[0] + ": error: the source gives no bytes\n");
    return;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return regions_[a].start < regions_[b].start;
  });
  for (std::size_t k = 1; k < order.size(); ++k) {
    const Region &before = regions_[order[k - 1]];
    const Region &later = regions_[order[k]];
    const std::uint32_t beforeEnd = before.start + before.size - 1;
    if (later.start > beforeEnd) continue;
    const LineRef &where = lines_[before.line];
    error(later.line, "region " + hexText(later.start) + "-" +
                          hexText(later.start + later.size - 1) + " overlaps region " +
                          hexText(before.start) + "-" + hexText(beforeEnd) + " of " +
                          fileNames_[where.file] + ":" + std::to_string(where.number));
  }
  if (result_.errorCount != 0) return;

  MemoryImage &image = result_.image;
  const std::uint32_t start = regions_[order.front()].start;
  std::uint32_t end = start;
  for (const std::size_t i : order)
    end = std::max(end, regions_[i].start + regions_[i].size - 1);
  const std::uint32_t execute = image.execute;
  if (!image.allocate(end - start + 1)) {
    ++result_.errorCount;
    result_.errors.push_back(fileNames_[0] + ": error: no memory for the image\n");
    return;
  }
  image.start = start;
  image.end = end;
  image.length = end - start + 1;
  image.execute = execute;
  for (const std::size_t i : order) {
    const Region &region = regions_[i];
    std::copy_n(bytes_.begin() + region.imageOffset, region.size,
                image.data.begin() + (region.start - start));
  }
}

void Assembler::buildListing() {
  // Every line read, with the bytes it gave. The statements are in the order of their lines,
  // at most one to a line.
  const std::uint32_t start = result_.image.start;
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    ListingRow row;
    row.text = lines_[i].text;
    if (next == statements_.size() || statements_[next].line != i) {
      result_.listing.push_back(row);
      continue;
    }
    const Statement &statement = statements_[next++];
    if (statement.size == 0) {
      result_.listing.push_back(row);
      continue;
    }
    const std::uint32_t offset = statement.address - start;
    for (std::uint32_t done = 0; done < statement.size; done += listingRowBytes) {
      row.address = statement.address + done;
      row.offset = offset + done;
      row.count = std::min(listingRowBytes, statement.size - done);
      row.hasText = done == 0;
      result_.listing.push_back(row);
    }
  }
}

} // namespace

Assembly assemble(const std::string &sourceName, AssemblerFiles &files, bool withListing) {
  Assembly result;
  Assembler assembler(files, result, withListing);
  assembler.run(sourceName);
  if (!result.ok()) {
    result.image.reset();
    result.listing.clear();
  }
  return result;
}
