#include "symbols/symbol_reader.h"

#include <string>
#include <string_view>

#include "app/input_dispatch.h"
#include "app/run_state.h"
#include "disasm/label_table.h"
#include "image/text_readers.h"
#include "symbols/expression.h"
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

Directive findDirective(std::string_view upperWord) {
  for (const DirectiveRow &row : directiveTable) {
    if (row.name == upperWord) return row.value;
  }
  return Directive::None;
}

// A conditional depth that reaches this is refused.
constexpr std::uint32_t conditionalLimit = 255;
// Longest name in the label-first EQU and SA forms.
constexpr std::size_t labelLimit = 16;
// Shortest INCLUDE operand: a name of one character in parentheses.
constexpr std::size_t shortestInclude = 3;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Releases every stream the reader opened, includes first, on every way out.
struct StreamRelease {
  SymbolReaderState &state;
  ~StreamRelease() {
    while (!state.includes.empty())
      state.includes.pop_back();
    state.mainStream.reset();
  }
};

class SymbolFileReader {
public:
  explicit SymbolFileReader(RunState &run) : run_(run), state_(run.symbolReader) {}

  int readAll();
  const std::string &rawLine() const { return raw_; }

private:
  ByteStream &currentStream() {
    return state_.includes.empty() ? *state_.mainStream : *state_.includes.back();
  }
  int processLine();
  int conditional(Directive directive);
  int unfoldLabelFirstForm();
  int evaluate(std::string_view text, std::uint32_t &value);
  int declareArea(const std::string &upperWord);
  int include();
  void defineLabel(std::uint32_t value);

  RunState &run_;
  SymbolReaderState &state_;
  LineRecord &line_ = run_.line;
  std::string raw_;
};

int SymbolFileReader::readAll() {
  for (;;) {
    line_.clear();
    raw_.clear();
    const ReadResult result = readLine(currentStream(), raw_);
    if (result == ReadResult::endOfStream) {
      // A last line without a line feed goes with its stream.
      if (state_.includes.empty()) return kEndOfSymbolFile;
      state_.includes.pop_back();
      continue;
    }
    if (result == ReadResult::tooLong) return kLineTooLong;
    if (raw_.empty()) continue;
    if (const int status = processLine(); status != kOk) return status;
  }
}

int SymbolFileReader::processLine() {
  if (const int status = splitSymbolLine(raw_, line_); status != kOk) return status;

  // Conditionals are followed even inside a skipped section, so that nesting stays right.
  // No directive name has more than five letters, so longer words need no upper-case copy.
  if (!line_.operand[0].empty() && line_.operand[0].size() <= 5) {
    const Directive directive = findDirective(upperCopy(line_.operand[0]));
    if (directive != Directive::None) return conditional(directive);
  }
  if (state_.skipping != 0) return kOk;

  if (line_.label.empty()) {
    if (const int status = unfoldLabelFirstForm(); status != kOk) return status;
  }

  const std::string word = upperCopy(line_.operand[0]);
  if (!line_.label.empty()) {
    if (const int status = checkLabelName(line_.label); status != kOk) return status;
    if (word == "EQU") {
      std::uint32_t value = 0;
      if (const int status = evaluate(line_.operand[1], value); status != kOk) return status;
      defineLabel(value);
      return kOk;
    }
    if (!startsWith(word, "SA")) return kOperationTypeMismatch;
  }
  if (startsWith(word, "SA") && word.size() <= 3) return declareArea(word);
  if (startsWith(word, "INCLUDE")) return include();
  return kOk;
}

// "NAME EQU value" and "NAME SAx start,..." arrive with the word and the first operand joined
// in field 1; take them apart so that they read like the colon form.
int SymbolFileReader::unfoldLabelFirstForm() {
  auto &field = line_.operand;
  // Only the first three characters decide the form.
  const std::string upper = upperCopy(std::string_view(field[1]).substr(0, 3));
  if (startsWith(upper, "EQU")) {
    if (field[0].size() > labelLimit) return kLabelTooLong;
    line_.label = field[0];
    field[0].assign(field[1], 0, 3);
    field[1].erase(0, 3);
    field[2].clear();
  } else if (startsWith(upper, "SA")) {
    if (field[0].size() > labelLimit) {
      run_.say("Label too long.[%s]", field[0].c_str());
      return kLabelTooLong;
    }
    line_.label = field[0];
    const bool sized = upper.size() > 2 && (upper[2] == 'W' || upper[2] == 'S' || upper[2] == 'B');
    const std::size_t wordLength = sized ? 3 : 2;
    field[0].assign(field[1], 0, wordLength);
    field[1].erase(0, wordLength);
  }
  return kOk;
}

int SymbolFileReader::evaluate(std::string_view text, std::uint32_t &value) {
  const ExpressionResult result = evaluateExpression(run_, text);
  if (result.status != kOk) return result.status;
  if (result.undefined) return kUndefinedLabel;
  value = result.value;
  return kOk;
}

int SymbolFileReader::conditional(Directive directive) {
  const bool hasLabel = !line_.label.empty();
  switch (directive) {
  case Directive::If: {
    if (hasLabel || !line_.operand[2].empty()) return kIllegalOperand;
    std::uint32_t value = 0;
    if (const int status = evaluate(line_.operand[1], value); status != kOk) return status;
    state_.savedSkipping[state_.conditionalDepth + 1] = state_.skipping;
    if (state_.skipping == 0) state_.skipping = value == 0 ? 1 : 0;
    ++state_.conditionalDepth;
    if (state_.conditionalDepth >= conditionalLimit) return kIllegalConditional;
    return kOk;
  }
  case Directive::Else:
    if (hasLabel || !line_.operand[1].empty()) return kIllegalOperand;
    if (state_.conditionalDepth == 0) return kIllegalConditional;
    if (state_.savedSkipping[state_.conditionalDepth] == 0) state_.skipping ^= 1;
    return kOk;
  case Directive::EndIf:
    if (hasLabel || !line_.operand[1].empty()) return kIllegalOperand;
    if (state_.conditionalDepth == 0) return kIllegalConditional;
    state_.skipping = state_.savedSkipping[state_.conditionalDepth];
    --state_.conditionalDepth;
    return kOk;
  case Directive::None:
    break;
  }
  return kOk;
}

int SymbolFileReader::declareArea(const std::string &upperWord) {
  const char sizeLetter = upperWord.size() > 2 ? upperWord[2] : '\0';
  const DataAreaKind kind = sizeLetter == 'B'   ? DataAreaKind::Bits
                            : sizeLetter == 'S' ? DataAreaKind::Text
                            : sizeLetter == 'W' ? DataAreaKind::Words
                                                : DataAreaKind::Bytes;
  std::uint32_t length = kind == DataAreaKind::Words ? 2 : 1;
  std::uint32_t elementSize = 0;

  std::uint32_t start = 0;
  if (const int status = evaluate(line_.operand[1], start); status != kOk) return status;
  if (!line_.operand[2].empty()) {
    std::uint32_t end = 0;
    if (const int status = evaluate(line_.operand[2], end); status != kOk) return status;
    if (end < start) return kIllegalOperand;
    length = end - start + 1;
  }
  if (!line_.operand[3].empty()) {
    if (const int status = evaluate(line_.operand[3], elementSize); status != kOk) return status;
    if (elementSize > length) return kIllegalOperand;
  }
  if (const int status = run_.areas.add(kind, start, length, elementSize); status != kOk)
    return status;

  if (!line_.label.empty()) {
    if (const int status = checkLabelName(line_.label); status != kOk) return status;
    defineLabel(start);
  }
  return kOk;
}

int SymbolFileReader::include() {
  if (state_.includes.size() >= SymbolReaderState::maxIncludes) {
    run_.say("Could Not Nest Include.\n");
    return kIncludeTooDeep;
  }
  const std::string &operand = line_.operand[1];
  if (operand.size() < shortestInclude) return kInvalidIncludeFile;
  if (operand.front() != '(' || operand.back() != ')') {
    run_.say("Invalid Include File Name.\n");
    return kInvalidIncludeFile;
  }
  const std::string name = operand.substr(1, operand.size() - 2);
  auto stream = run_.platform.open(name, OpenMode::readBinary);
  if (stream == nullptr) {
    run_.say("Invalid Include File Name.\n");
    return kInvalidIncludeFile;
  }
  run_.say("%s%s\n", line_.operand[0].c_str(), operand.c_str());
  state_.includes.push_back(std::move(stream));
  return kOk;
}

// A label the table refuses or objects to is a warning; reading goes on.
void SymbolFileReader::defineLabel(std::uint32_t value) {
  const int status = addSymbolLabel(run_, line_, value);
  if (status == kOk) return;
  run_.say("WARNING CODE:%03d %s\n", status, std::string(messageText(status)).c_str());
  run_.say(" %s\n", raw_.c_str());
}

} // namespace

int readSymbolFile(RunState &run) {
  SymbolReaderState &state = run.symbolReader;
  state.reset();
  state.mainStream = run.platform.open(symbolFileName, OpenMode::readBinary);
  if (state.mainStream == nullptr) return kEndOfSymbolFile;
  const StreamRelease release{state};
  run.say("Read Symbol file.\n");

  SymbolFileReader reader(run);
  const int result = reader.readAll();
  if (result != kEndOfSymbolFile) {
    run.say("ERROR CODE:%03d %s\n", result, std::string(messageText(result)).c_str());
    run.say(" %s\n", reader.rawLine().c_str());
  }
  return result;
}
