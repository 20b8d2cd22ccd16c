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
    if (missingName_.empty()) {
      missingName_ = name;
      if (inEqu_ && name.starts_with('.')) missingName_ += " (an EQU names no local label)";
    }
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
  const std::uint32_t savedHere = here_;
  const bool savedInEqu = inEqu_;
  inEqu_ = true;
  settling_.assign(1, root);
  symbols_[root].state = SymbolState::resolving;
  while (!settling_.empty()) {
    Symbol &top = symbols_[settling_.back()];
    clearLastEvaluation();
    here_ = top.value; // a pending EQU's value holds the address of its line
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
  here_ = savedHere;
  inEqu_ = savedInEqu;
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
    if (symbol.state != SymbolState::pending) continue;
    clearLastEvaluation();
    here_ = symbol.value;
    inEqu_ = true;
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
