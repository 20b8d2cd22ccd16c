#include "symbols/symbol_reader.h"

#include <string>
#include <string_view>

#include "image/text_readers.h"
#include "platform/platform.h"
#include "symbols/data_area_table.h"
#include "symbols/expression.h"
#include "symbols/label_table.h"
#include "symbols/line_splitter.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace {

enum class Directive { If = 0, Else = 1, EndIf = 2, None = 12 };

struct DirectiveRow {
  Directive value;
  std::string_view name;
};

constexpr DirectiveRow directiveTable[] = {
    {Directive::If, "IF"}, {Directive::Else, "ELSE"}, {Directive::EndIf, "ENDIF"}};

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether text starts with prefix (upper-case letters only) once its letters are upper case.
// Clearing bit 5 turns a character into an upper-case letter only if it is that letter in either
// case, so one mask compares each character.
bool startsWithUpper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] & ~0x20) != prefix[i]) return false;
  }
  return true;
}

bool equalsUpper(std::string_view text, std::string_view word) {
  return text.size() == word.size() && startsWithUpper(text, word);
}

Directive findDirective(std::string_view word) {
  // Every directive starts with "I" or "E".
  const char first = static_cast<char>(word.front() & ~0x20);
  if (first != 'I' && first != 'E') return Directive::None;
  for (const DirectiveRow &row : directiveTable) {
    if (equalsUpper(word, row.name)) return row.value;
  }
  return Directive::None;
}

// A conditional depth that reaches this is refused.
constexpr std::uint32_t conditionalLimit = 255;
// Longest name in the label-first EQU and SA forms.
constexpr std::size_t labelLimit = 16;
// Shortest INCLUDE operand: a name of one character in parentheses.
constexpr std::size_t shortestInclude = 3;

// Releases every stream the reader opened, includes first, on every way out.
struct StreamRelease {
  SymbolReaderState &state;
  ~StreamRelease() {
    while (!state.includes.empty())
      state.includes.pop_back();
    state.mainStream.reset();
  }
};

// One line as the reader sees it: the split fields, rearranged for the label-first forms.
struct LineParts {
  std::string_view label;
  bool labelOfLabelCharacters = false; ///< the splitter saw only label characters in it
  std::array<std::string_view, SymbolLineFields::fieldCount> field;
  std::string_view comment;
};

class SymbolFileReader {
public:
  SymbolFileReader(Platform &platform, LabelTable &labels, DataAreaTable &areas,
                   SymbolReaderState &state)
      : platform_(platform), console_(platform.messages()), labels_(labels), areas_(areas),
        state_(state) {}

  Message readAll();
  std::string_view rawLine() const { return raw_; }
  /// True when reading stopped at a line holding a NUL byte.
  bool stoppedAtNul() const { return holdsNul_; }
  /// "FILE:LINE" of the line read last, for the reason on standard error.
  std::string where(const std::string &mainName) const {
    const bool inInclude = !state_.includeNames.empty();
    const std::uint32_t line = inInclude ? includeLines_.back() : mainLine_;
    return (inInclude ? state_.includeNames.back() : mainName) + ":" + std::to_string(line);
  }

private:
  ByteStream &currentStream() {
    return state_.includes.empty() ? *state_.mainStream : *state_.includes.back();
  }
  Message processLine();
  Message conditional(Directive directive);
  Message unfoldLabelFirstForm();
  Message evaluate(std::string_view text, std::uint32_t &value);
  Message checkLabel() const;
  Message declareArea(std::string_view word);
  Message include();
  void defineLabel(std::uint32_t value);
  /// The warning for a label the table refused or objected to, kept out of the way of the
  /// usual path.
  [[gnu::cold]] void warn(Message status);

  Platform &platform_;
  Console &console_;
  LabelTable &labels_;
  DataAreaTable &areas_;
  SymbolReaderState &state_;
  /// The line read last: a view of the stream's read-ahead block, or of lineStorage_.
  std::string_view raw_;
  std::string lineStorage_;
  SymbolLineFields fields_;
  LineParts parts_;
  /// Lines read so far in the symbol file and in each open INCLUDE file.
  std::uint32_t mainLine_ = 0;
  std::vector<std::uint32_t> includeLines_;
  bool holdsNul_ = false;
};

Message SymbolFileReader::readAll() {
  bool mainEnded = false;
  for (;;) {
    if (mainEnded && state_.includes.empty()) return Message::endOfSymbolFile;
    const auto [result, line, withoutNul] = readLineView(currentStream(), lineStorage_);
    raw_ = line;
    ++(state_.includes.empty() ? mainLine_ : includeLines_.back());
    // A line cut by a read error is not read as a line, and the file is not at its end.
    if (currentStream().readFailed()) return Message::symbolFileReadFailed;
    if (result == ReadResult::tooLong) return Message::lineTooLong;
    // A NUL byte would end the line's text early and change what it means.
    if (!withoutNul && raw_.find('\0') != std::string_view::npos) {
      holdsNul_ = true;
      return Message::illegalOperand;
    }
    // The last line of a file counts whether or not a line end follows it. It is read while
    // its file is still open, so an include on it nests as deep as on any other line.
    const std::size_t depth = state_.includes.size();
    if (!raw_.empty()) {
      if (const Message status = processLine(); status != Message::ok) return status;
    }
    // A file that ended is taken off once it is on top again: one whose last line opened an
    // include stays below it until that include ends (its next read finds the end at once),
    // so that a file including itself on its last line stops at the nesting limit too.
    if (result == ReadResult::endOfStream && state_.includes.size() == depth) {
      if (depth == 0) {
        mainEnded = true;
      } else {
        state_.includes.pop_back();
        state_.includeNames.pop_back();
        includeLines_.pop_back();
      }
    }
  }
}

Message SymbolFileReader::processLine() {
  const Message split = splitSymbolLine(raw_, fields_);
  parts_.label = fields_.label();
  parts_.labelOfLabelCharacters = fields_.labelOfLabelCharacters;
  for (std::size_t i = 0; i < parts_.field.size(); ++i)
    parts_.field[i] = fields_.field(i);
  parts_.comment = fields_.comment;
  if (split != Message::ok) return split;

  // Conditionals are followed even inside a skipped section, so that nesting stays right.
  // No directive name has more than five letters.
  const auto &field = parts_.field;
  if (!field[0].empty() && field[0].size() <= 5) {
    const Directive directive = findDirective(field[0]);
    if (directive != Directive::None) return conditional(directive);
  }
  if (state_.skipping != 0) return Message::ok;

  if (parts_.label.empty()) {
    if (const Message status = unfoldLabelFirstForm(); status != Message::ok) return status;
  }

  const std::string_view word = field[0];
  if (!parts_.label.empty()) {
    if (const Message status = checkLabel(); status != Message::ok) return status;
    if (equalsUpper(word, "EQU")) {
      std::uint32_t value = 0;
      if (const Message status = evaluate(field[1], value); status != Message::ok) return status;
      defineLabel(value);
      return Message::ok;
    }
    if (!startsWithUpper(word, "SA")) return Message::operationTypeMismatch;
  }
  if (startsWithUpper(word, "SA") && word.size() <= 3) return declareArea(word);
  if (startsWithUpper(word, "INCLUDE")) return include();
  return Message::ok;
}

// "NAME EQU value" and "NAME SAx start,..." arrive with the word and the first operand joined
// in field 1; take them apart so that they read like the colon form.
Message SymbolFileReader::unfoldLabelFirstForm() {
  auto &field = parts_.field;
  // Only the first three characters decide the form.
  if (startsWithUpper(field[1], "EQU")) {
    if (field[0].size() > labelLimit) return Message::labelTooLong;
    parts_.label = field[0];
    parts_.labelOfLabelCharacters = fields_.fieldOfLabelCharacters[0];
    field[0] = field[1].substr(0, 3);
    field[1].remove_prefix(3);
    field[2] = {};
  } else if (startsWithUpper(field[1], "SA")) {
    if (field[0].size() > labelLimit) {
      console_.say("Label too long.[%s]", std::string(field[0]).c_str());
      return Message::labelTooLong;
    }
    parts_.label = field[0];
    parts_.labelOfLabelCharacters = fields_.fieldOfLabelCharacters[0];
    const char size = field[1].size() > 2 ? upperAscii(field[1][2]) : '\0';
    const std::size_t wordLength = size == 'W' || size == 'S' || size == 'B' ? 3 : 2;
    field[0] = field[1].substr(0, wordLength);
    field[1].remove_prefix(wordLength);
  }
  return Message::ok;
}

Message SymbolFileReader::checkLabel() const {
  return parts_.labelOfLabelCharacters ? checkLabelNameOfLabelCharacters(parts_.label)
                                       : checkLabelName(parts_.label);
}

namespace {

// Names in the symbol file's expressions are the labels defined so far.
class TableNames final : public NameValues {
public:
  explicit TableNames(const LabelTable &labels) : labels_(labels) {}
  std::optional<std::uint32_t> valueOf(std::string_view name) const override {
    const std::size_t index = labels_.firstWithName(name);
    if (index == LabelTable::npos) return std::nullopt;
    return labels_.entries()[index].value;
  }

private:
  const LabelTable &labels_;
};

} // namespace

Message SymbolFileReader::evaluate(std::string_view text, std::uint32_t &value) {
  // Most values are a plain number, which the evaluator would give as it is.
  if (const std::optional<std::uint32_t> number = plainNumber(text)) {
    value = *number;
    return Message::ok;
  }
  const ExpressionResult result = evaluateExpression(TableNames(labels_), text);
  if (result.status != Message::ok) return result.status;
  if (result.undefined) return Message::undefinedLabel;
  value = result.value;
  return Message::ok;
}

Message SymbolFileReader::conditional(Directive directive) {
  const bool hasLabel = !parts_.label.empty();
  const auto &field = parts_.field;
  switch (directive) {
  case Directive::If: {
    if (hasLabel || !field[2].empty()) return Message::illegalOperand;
    std::uint32_t value = 0;
    if (const Message status = evaluate(field[1], value); status != Message::ok) return status;
    state_.savedSkipping[state_.conditionalDepth + 1] = state_.skipping;
    if (state_.skipping == 0) state_.skipping = value == 0 ? 1 : 0;
    ++state_.conditionalDepth;
    if (state_.conditionalDepth >= conditionalLimit) return Message::illegalConditional;
    return Message::ok;
  }
  case Directive::Else:
    if (hasLabel || !field[1].empty()) return Message::illegalOperand;
    if (state_.conditionalDepth == 0) return Message::illegalConditional;
    if (state_.savedSkipping[state_.conditionalDepth] == 0) state_.skipping ^= 1;
    return Message::ok;
  case Directive::EndIf:
    if (hasLabel || !field[1].empty()) return Message::illegalOperand;
    if (state_.conditionalDepth == 0) return Message::illegalConditional;
    state_.skipping = state_.savedSkipping[state_.conditionalDepth];
    --state_.conditionalDepth;
    return Message::ok;
  case Directive::None:
    break;
  }
  return Message::ok;
}

Message SymbolFileReader::declareArea(std::string_view word) {
  const auto &field = parts_.field;
  const char sizeLetter = word.size() > 2 ? upperAscii(word[2]) : '\0';
  const DataAreaKind kind = sizeLetter == 'B'   ? DataAreaKind::Bits
                            : sizeLetter == 'S' ? DataAreaKind::Text
                            : sizeLetter == 'W' ? DataAreaKind::Words
                                                : DataAreaKind::Bytes;
  std::uint32_t length = kind == DataAreaKind::Words ? 2 : 1;
  std::uint32_t elementSize = 0;

  std::uint32_t start = 0;
  if (const Message status = evaluate(field[1], start); status != Message::ok) return status;
  if (!field[2].empty()) {
    std::uint32_t end = 0;
    if (const Message status = evaluate(field[2], end); status != Message::ok) return status;
    if (end < start) return Message::illegalOperand;
    length = end - start + 1;
  }
  if (!field[3].empty()) {
    if (const Message status = evaluate(field[3], elementSize); status != Message::ok)
      return status;
    if (elementSize > length) return Message::illegalOperand;
  }
  if (const Message status = areas_.add(kind, start, length, elementSize); status != Message::ok)
    return status;

  if (!parts_.label.empty()) {
    if (const Message status = checkLabel(); status != Message::ok) return status;
    defineLabel(start);
  }
  return Message::ok;
}

Message SymbolFileReader::include() {
  if (state_.includes.size() >= SymbolReaderState::maxIncludes) {
    console_.say("Could Not Nest Include.\n");
    return Message::includeTooDeep;
  }
  const std::string_view operand = parts_.field[1];
  if (operand.size() < shortestInclude) return Message::invalidIncludeFile;
  if (operand.front() != '(' || operand.back() != ')') {
    console_.say("Invalid Include File Name.\n");
    return Message::invalidIncludeFile;
  }
  const std::string name(operand.substr(1, operand.size() - 2));
  auto stream = platform_.open(name, OpenMode::readBinary);
  if (stream == nullptr) {
    console_.say("Invalid Include File Name.\n");
    platform_.reportFailure(name, platform_.failureReason());
    return Message::invalidIncludeFile;
  }
  console_.say("%s%s\n", std::string(parts_.field[0]).c_str(), std::string(operand).c_str());
  state_.includeNames.push_back(name);
  state_.includes.push_back(std::move(stream));
  includeLines_.push_back(0);
  return Message::ok;
}

// A label the table refuses or objects to is a warning; reading goes on.
void SymbolFileReader::defineLabel(std::uint32_t value) {
  const Message status = addSymbolLabel(labels_, parts_.label, parts_.comment, value);
  if (status != Message::ok) warn(status);
}

void SymbolFileReader::warn(Message status) {
  console_.say("WARNING CODE:%03d %s\n", messageNumber(status),
               std::string(messageText(status)).c_str());
  console_.say(" %s\n", std::string(raw_).c_str());
}

} // namespace

Message readSymbolFile(Platform &platform, LabelTable &labels, DataAreaTable &areas,
                       SymbolReaderState &state, const std::string &fileName) {
  SymbolFileReader reader(platform, labels, areas, state);
  Console &console = platform.messages();
  state.reset();
  state.mainStream = platform.open(fileName, OpenMode::readBinary);
  if (state.mainStream == nullptr) {
    // No symbol file is the usual case; one that is there but cannot be read is not ignored
    // silently.
    if (!platform.failureWasMissing()) {
      console.say("Warning: Symbol file [%s] cannot be read.\n", fileName.c_str());
      platform.reportFailure(fileName, platform.failureReason());
      return Message::symbolFileUnreadable;
    }
    return Message::endOfSymbolFile;
  }
  const StreamRelease release{state};
  console.say("Read Symbol file.\n");

  const Message result = reader.readAll();
  if (result == Message::symbolFileReadFailed) {
    const bool inInclude = !state.includes.empty();
    console.say("File Read Error.\n");
    platform.reportFailure(inInclude ? state.includeNames.back() : fileName,
                           inInclude ? state.includes.back()->readFailure()
                                     : state.mainStream->readFailure());
    return result;
  }
  if (result != Message::endOfSymbolFile) {
    console.say("ERROR CODE:%03d %s\n", messageNumber(result),
                std::string(messageText(result)).c_str());
    console.say(" %s\n", std::string(reader.rawLine()).c_str());
    platform.reportFailure(reader.where(fileName), reader.stoppedAtNul()
                                                       ? "the line holds a NUL byte"
                                                       : messageText(result));
  }
  return result;
}
