// The names of the source: the definitions of labels and EQUs entered in the table, the EQUs
// worked out in the order their values are needed, and the expressions of the operands
// evaluated against them.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/assembler_core.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace asmcore {

std::optional<std::uint32_t> Assembler::valueOf(std::string_view name) {
  std::uint32_t index = SymbolTable::none;
  if (!name.starts_with('.'))
    index = symbols_.find(name);
  else if (!inEqu_ && name.size() - 1 <= maxLocalNameLength)
    index = symbols_.find(localKey(name, lookupScope_));
  if (index == SymbolTable::none) {
    if (unknownName_.empty()) unknownName_ = name;
    if (missingName_.empty()) {
      missingName_ = name;
      if (inEqu_ && name.starts_with('.')) missingName_ += " (an EQU names no local label)";
    }
    return std::nullopt;
  }
  Symbol &symbol = symbols_[index];
  symbol.used = true;
  if (symbol.state == SymbolState::resolved) return symbol.value;
  if (unknownName_.empty()) unknownName_ = name;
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
OperandValue Assembler::evaluateText(std::string_view text) {
  // Never cut: a shortened operand would assemble to other bytes.
  if (text.size() > maxOperandLength) return {OperandProblem::tooLong, 0, false};
  if (text.find('\0') != std::string_view::npos) return {OperandProblem::holdsNul, 0, false};
  if (checkLabelName(text) == kOk) {
    const std::optional<std::uint32_t> value = valueOf(text);
    return {OperandProblem::none, value.value_or(0), !value};
  }
  const ExpressionResult result = evaluateExpression(SourceNames(*this), text);
  return {operandProblemOf(result.status), result.value, result.undefined};
}

void Assembler::clearLastEvaluation() {
  missingName_.clear();
  unknownName_.clear();
  waitingOn_ = SymbolTable::none;
  brokenName_ = false;
  cycleAt_ = SymbolTable::none;
}

// Works out a pending EQU and the pending names it needs, depth first on a stack of its own, so
// that a long chain of names costs no depth of the call stack. Each evaluation either gives the
// top name its value, puts a further pending name on the stack, or blocks the top name, so the
// work is linear in the names and their uses. Blocked names stay blocked until a further
// definition is entered (which may give them a value), so that a broken chain or a cycle is
// walked once, not again for each name on it. No symbol is added meanwhile, so references to
// them stay valid.
void Assembler::settle(std::uint32_t root) {
  const std::uint32_t savedHere = here_;
  const bool savedInEqu = inEqu_;
  inEqu_ = true;
  settling_.assign(1, root);
  symbols_[root].state = SymbolState::resolving;
  while (!settling_.empty()) {
    Symbol &top = symbols_[settling_.back()];
    clearLastEvaluation();
    here_ = top.value; // a pending EQU's value holds the address of its line
    const OperandValue value = evaluateText(expressions_[top.expression]);
    if (value.problem == OperandProblem::none && !value.undefined) {
      top.state = SymbolState::resolved;
      top.value = value.value;
      settling_.pop_back();
      continue;
    }
    if (value.problem == OperandProblem::none && waitingOn_ != SymbolTable::none) {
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
  here_ = savedHere;
  inEqu_ = savedInEqu;
}

std::string badNameText(std::string_view name) {
  if (name.size() > maxNameLength && (name[0] < '0' || name[0] > '9'))
    return "name " + std::string(name) + " has " + std::to_string(name.size()) +
           " characters; the limit is " + std::to_string(maxNameLength);
  return "bad label name " + std::string(name);
}

OperandProblem operandProblemOf(int status) {
  switch (status) {
  case kOk:
    return OperandProblem::none;
  case kIllegalParenthesis:
    return OperandProblem::parenthesis;
  case kLabelTypeMismatch:
    return OperandProblem::badNumberOrName;
  case kCouldNotCalculate:
    return OperandProblem::cannotCalculate;
  default:
    return OperandProblem::bad;
  }
}

std::string_view overlongName(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      const std::size_t closing = text.find('"', at + 1);
      at = closing == std::string_view::npos ? text.size() : closing + 1;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && isLabelCharacter(text[end]))
      ++end;
    if (end == at) {
      ++at;
      continue;
    }
    // Numbers are words of label characters too: "$" and "&H" stand before theirs, decimal
    // ones start with a digit.
    const bool number = (text[at] >= '0' && text[at] <= '9') ||
                        (at > 0 && (text[at - 1] == '$' || text[at - 1] == '&'));
    if (!number && end - at > maxNameLength) return text.substr(at, end - at);
    at = end;
  }
  return {};
}

std::string Assembler::operandProblemText(OperandProblem problem, std::string_view text) const {
  switch (problem) {
  case OperandProblem::none:
    break;
  case OperandProblem::tooLong:
    return "operand longer than " + std::to_string(maxOperandLength) + " characters";
  case OperandProblem::holdsNul:
    return "operand holds a NUL byte";
  case OperandProblem::parenthesis:
    return "parenthesis not closed in \"" + std::string(text) + "\"";
  case OperandProblem::badNumberOrName:
    if (const std::string_view name = overlongName(text); !name.empty())
      return "name " + std::string(name) + " has " + std::to_string(name.size()) +
             " characters; the limit is " + std::to_string(maxNameLength);
    return "bad number or name in \"" + std::string(text) + "\"";
  case OperandProblem::cannotCalculate:
    return "cannot calculate (division by zero, or \"(\" after an operand) in \"" +
           std::string(text) + "\"";
  case OperandProblem::bad:
    break;
  }
  return "bad operand in \"" + std::string(text) + "\"";
}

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

OperandValue Assembler::evaluateKnown(std::string_view text) {
  if (const auto wide = wideHexNumber(text)) return {OperandProblem::none, *wide, false};
  if (!definitions_.empty()) enterDefinitions();
  // Most operands are a name whose value is known: read straight from the table. Only label
  // names are defined, so a text the table holds is one.
  const std::uint32_t index = symbols_.find(text);
  if (index != SymbolTable::none && symbols_[index].state == SymbolState::resolved) {
    symbols_[index].used = true;
    return {OperandProblem::none, symbols_[index].value, false};
  }
  OperandValue value;
  for (;;) {
    clearLastEvaluation();
    value = evaluateText(text);
    if (value.problem != OperandProblem::none || !value.undefined ||
        waitingOn_ == SymbolTable::none)
      break;
    // A name defined by an EQU not worked out yet: work it out, then evaluate again.
    const std::uint32_t pending = waitingOn_;
    settle(pending);
    if (symbols_[pending].state != SymbolState::resolved) break;
  }
  return value;
}

OperandValue Assembler::tryEvaluate(std::string_view text) {
  return evaluateKnown(text);
}

Evaluated Assembler::evaluate(std::string_view text, std::uint32_t lineIndex, bool mustBeKnownNow) {
  if (text.empty()) {
    error(lineIndex, "missing operand");
    return {};
  }
  const OperandValue value = evaluateKnown(text);
  if (value.problem != OperandProblem::none) {
    error(lineIndex, operandProblemText(value.problem, text), partNaming(text, overlongName(text)));
    return {};
  }
  if (!value.undefined) return {true, value.value};
  if (!missingName_.empty()) {
    error(lineIndex,
          (mustBeKnownNow ? "label not defined before this line: " : "undefined label ") +
              missingName_,
          partNaming(text, missingName_.substr(0, missingName_.find(' '))));
  } else if (!brokenName_ || mustBeKnownNow) {
    error(lineIndex, "value not known here: \"" + std::string(text) + "\"", text);
  }
  return {};
}

// Definitions are collected and entered in the order of their lines, all those read so far at
// once, before anything is evaluated: the table grows once for them, and the walk through the
// table (larger than the caches) does not take turns with the reading of lines, which was
// measurably slower.
void Assembler::enterDefinitions() {
  if (definitions_.empty()) return;
  for (const std::uint32_t index : blocked_)
    symbols_[index].state = SymbolState::pending;
  blocked_.clear();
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
      symbol.isLabel = true;
      continue;
    }
    if (const auto wide = wideHexNumber(definition.expression)) {
      symbol.value = *wide;
      continue;
    }
    symbol.state = SymbolState::pending;
    symbol.value = definition.address;
    symbol.expression = static_cast<std::uint32_t>(expressions_.size());
    expressions_.push_back(definition.expression);
    equOrder_.push_back(index);
  }
  definitions_.clear();
}

void Assembler::resolveNames() {
  for (const std::uint32_t index : equOrder_)
    if (symbols_[index].state == SymbolState::pending) settle(index);
  // What is left has no value; each says why on its own line.
  for (const std::uint32_t index : equOrder_) {
    Symbol &symbol = symbols_[index];
    if (symbol.state != SymbolState::pending && symbol.state != SymbolState::blocked) continue;
    clearLastEvaluation();
    here_ = symbol.value;
    inEqu_ = true;
    const std::string_view expression = expressions_[symbol.expression];
    const OperandValue value = evaluateText(expression);
    symbol.state = SymbolState::failed;
    const std::string name(symbol.name());
    if (value.problem != OperandProblem::none)
      error(symbol.line, operandProblemText(value.problem, expression),
            partNaming(expression, overlongName(expression)));
    else if (!missingName_.empty())
      error(symbol.line, "undefined label " + missingName_,
            partNaming(expression, missingName_.substr(0, missingName_.find(' '))));
    else if (symbol.inCycle)
      error(symbol.line, name + " is defined through itself", expression);
    else
      error(symbol.line, name + " is defined through a name without a value", expression);
  }
  inEqu_ = false;
}

void Assembler::checkRedefinitions() {
  for (const Definition &again : redefinitions_) {
    const Symbol &first = symbols_[symbols_.find(again.name)];
    if (first.state != SymbolState::resolved) continue;
    std::uint32_t value = again.address;
    if (!again.isLabel) {
      here_ = again.address;
      inEqu_ = true;
      const Evaluated evaluated = evaluate(again.expression, again.line);
      inEqu_ = false;
      if (!evaluated.ok) continue;
      value = evaluated.value;
    }
    if (value == first.value) continue;
    const LineRef &where = lines_[first.line];
    error(again.line, "label " + sourceName(again.name) + " defined twice: " + hexText(value) +
                          " here, " + hexText(first.value) + " at " + fileNames_[where.file] + ":" +
                          std::to_string(where.number));
  }
}

} // namespace asmcore

namespace asmcore {

namespace {

/// The names of an IF's condition where one is not known at its line.
class GuessedNames final : public NameValues {
public:
  explicit GuessedNames(Assembler &assembler) : assembler_(assembler) {}
  std::optional<std::uint32_t> valueOf(std::string_view name) const override {
    return assembler_.guessedValue(name);
  }
  std::optional<std::uint32_t> currentAddress() const override { return assembler_.here(); }
  bool assemblerSyntax() const override { return true; }

private:
  Assembler &assembler_;
};

} // namespace

// The value the table has where it has one, else the value the round before ended with, else 0.
std::uint32_t Assembler::guessedValue(std::string_view name) {
  std::string key(name);
  if (name.starts_with('.')) {
    if (name.size() - 1 > maxLocalNameLength) return 0;
    key = localKey(name, lookupScope_);
  }
  if (const std::uint32_t index = symbols_.find(key); index != SymbolTable::none) {
    symbols_[index].used = true;
    if (symbols_[index].state == SymbolState::resolved) return symbols_[index].value;
  }
  if (round_.learned == nullptr) return 0;
  const auto learned = round_.learned->find(key);
  return learned == round_.learned->end() ? 0 : learned->second;
}

bool Assembler::assumedCondition(std::string_view text) {
  const ExpressionResult result = evaluateExpression(GuessedNames(*this), text);
  return result.status == kOk && result.value != 0;
}

LearnedNames Assembler::learnedNames() {
  LearnedNames names;
  names.reserve(symbols_.size());
  for (std::uint32_t i = 0; i < symbols_.size(); ++i)
    if (symbols_[i].state == SymbolState::resolved)
      names.emplace(symbols_[i].name(), symbols_[i].value);
  return names;
}

// With every name defined, each forward condition is worked out again where its IF stands. A
// name still without a value is an error at the IF; a condition that differs from the one the
// round assumed means the sections it decides were read wrongly: another round, or, in the last
// one, an error.
void Assembler::checkForwardConditions() {
  for (const ForwardCondition &condition : forwardConditions_) {
    here_ = condition.here;
    lookupScope_ = condition.scope;
    const Evaluated value = evaluate(condition.text, condition.line);
    if (!value.ok || !condition.decides || (value.value != 0) == condition.holds) continue;
    if (!round_.last) {
      anotherRound_ = true;
      continue;
    }
    error(condition.line,
          "IF condition does not settle: " + condition.firstUnknown +
              " is not known at this line, and its value changes with what the IF decides",
          partNaming(condition.text, condition.firstUnknown));
  }
}

} // namespace asmcore
