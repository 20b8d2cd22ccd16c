#include "symbols/expression.h"

#include <array>
#include <cstddef>

#include "symbols/messages.h"
#include "symbols/terms.h"

namespace {

// The evaluator works on a copy in a buffer of this size, so at most maxExpressionLength
// characters are looked at. Every level of recursion consumes at least one "(", which keeps
// the recursion depth below this bound as well.
constexpr std::size_t bufferSize = 258;
constexpr std::size_t maxExpressionLength = bufferSize - 1;

// Characters that end a term. "&" ends a term too, but not as its first character.
constexpr std::string_view termEnders = "+-*/|^%().<>=";

// The same set as a table, since every character of every term is tested against it.
constexpr std::array<bool, 256> termEnderTable = [] {
  std::array<bool, 256> table{};
  for (const char c : termEnders)
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool endsTerm(char c) {
  return termEnderTable[static_cast<unsigned char>(c)];
}

struct Operand {
  Message status = Message::ok;
  std::uint32_t value = 0;
};

// A number, or else the value of a label; a name no label has counts as 0 and is marked.
Operand termValue(const NameValues &names, std::string_view text, bool &undefined) {
  if (const TermResult number = parseTerm(text); number.status == Message::ok)
    return {Message::ok, number.value};
  if (checkLabelName(text) != Message::ok) return {Message::labelTypeMismatch, 0};
  if (const auto value = names.valueOf(text)) return {Message::ok, *value};
  undefined = true;
  return {Message::ok, 0};
}

class Evaluator {
public:
  Evaluator(const NameValues &names, std::string_view text) : names_(names), text_(text) {}

  Operand comparison();
  /// One term that makes up the whole text (see isSingleTerm).
  Operand term();
  bool undefined() const { return undefined_; }
  bool atEnd() const { return pos_ == text_.size(); }

private:
  // The character at the position, or NUL at the end of the text.
  char peek(std::size_t ahead = 0) const {
    const std::size_t at = pos_ + ahead;
    return at < text_.size() ? text_[at] : '\0';
  }
  void advance(std::size_t count = 1) { pos_ = std::min(pos_ + count, text_.size()); }

  Operand bitwise();
  Operand shift();
  Operand additive();
  Operand multiplicative();
  Operand operand();

  const NameValues &names_;
  std::string_view text_;
  std::size_t pos_ = 0;
  bool undefined_ = false;
};

enum class Comparison { equal, notEqual, less, greater, lessOrEqual, greaterOrEqual };

Operand Evaluator::comparison() {
  Operand left = bitwise();
  for (;;) {
    if (left.status != Message::ok) return left;
    Comparison op;
    const char c = peek();
    const char next = peek(1);
    std::size_t width = 2;
    if (c == '=') {
      op = next == '>'   ? Comparison::greaterOrEqual
           : next == '<' ? Comparison::lessOrEqual
                         : Comparison::equal;
      if (op == Comparison::equal) width = 1;
    } else if (c == '<') {
      op = next == '='   ? Comparison::lessOrEqual
           : next == '>' ? Comparison::notEqual
                         : Comparison::less;
      if (op == Comparison::less) width = 1;
    } else if (c == '>') {
      op = next == '='   ? Comparison::greaterOrEqual
           : next == '<' ? Comparison::notEqual
                         : Comparison::greater;
      if (op == Comparison::greater) width = 1;
    } else {
      return left;
    }
    advance(width);
    const Operand right = bitwise();
    if (right.status != Message::ok) return right;
    const std::uint32_t a = left.value;
    const std::uint32_t b = right.value;
    bool result = false;
    switch (op) {
    case Comparison::equal:
      result = a == b;
      break;
    case Comparison::notEqual:
      result = a != b;
      break;
    case Comparison::less:
      result = a < b;
      break;
    case Comparison::greater:
      result = a > b;
      break;
    case Comparison::lessOrEqual:
      result = a <= b;
      break;
    case Comparison::greaterOrEqual:
      result = a >= b;
      break;
    }
    left.value = result ? 1 : 0;
  }
}

Operand Evaluator::bitwise() {
  Operand left = shift();
  for (;;) {
    if (left.status != Message::ok) return left;
    // An operand followed directly by "(" cannot be combined with it.
    const char c = peek();
    if (c == '(') return {Message::couldNotCalculate, 0};
    if (c != '&' && c != '^' && c != '|') return left;
    advance();
    const Operand right = shift();
    if (right.status != Message::ok) return right;
    if (c == '&') left.value &= right.value;
    if (c == '^') left.value ^= right.value;
    if (c == '|') left.value |= right.value;
  }
}

Operand Evaluator::shift() {
  Operand left = additive();
  for (;;) {
    if (left.status != Message::ok) return left;
    const char c = peek();
    if ((c != '<' && c != '>') || peek(1) != c) return left;
    advance(2);
    const Operand right = additive();
    if (right.status != Message::ok) return right;
    const std::uint32_t count = right.value % 32;
    left.value = c == '<' ? left.value << count : left.value >> count;
  }
}

Operand Evaluator::additive() {
  Operand left = multiplicative();
  for (;;) {
    if (left.status != Message::ok) return left;
    const char c = peek();
    if (c != '+' && c != '-') return left;
    advance();
    const Operand right = multiplicative();
    if (right.status != Message::ok) return right;
    left.value = c == '+' ? left.value + right.value : left.value - right.value;
  }
}

Operand Evaluator::multiplicative() {
  Operand left = operand();
  for (;;) {
    if (left.status != Message::ok) return left;
    const char c = peek();
    if (c != '*' && c != '/' && c != '%') return left;
    advance();
    const Operand right = operand();
    if (right.status != Message::ok) return right;
    if (c == '*') {
      left.value *= right.value;
    } else {
      if (right.value == 0) return {Message::couldNotCalculate, 0};
      left.value = c == '/' ? left.value / right.value : left.value % right.value;
    }
  }
}

Operand Evaluator::operand() {
  if ((peek() == '-' || peek() == '+') && names_.assemblerSyntax()) {
    const char sign = peek();
    advance();
    Operand signed_ = operand();
    if (signed_.status == Message::ok && sign == '-') signed_.value = 0u - signed_.value;
    return signed_;
  }
  bool logicalNot = false;
  if (peek() == '!') {
    logicalNot = true;
    advance();
  }
  Operand result;
  if (peek() == '(') {
    advance();
    result = comparison();
    if (result.status != Message::ok) return result;
    if (peek() != ')') return {Message::illegalParenthesis, 0};
    advance();
  } else if (peek() == '*' && names_.currentAddress()) {
    advance();
    result.value = *names_.currentAddress();
  } else {
    result = term();
    if (result.status != Message::ok) return result;
  }
  if (peek() == '.') {
    const char suffix = peek(1);
    advance(2);
    if (suffix == 'H' || suffix == 'h') {
      result.value >>= 8;
    } else if (suffix == 'L' || suffix == 'l') {
      result.value &= 0xFFu;
    } else if (suffix == 'N' || suffix == 'n') {
      result.value = ~result.value;
    } else {
      return {Message::illegalOperand, 0};
    }
  }
  if (logicalNot) result.value = result.value == 0 ? 1 : 0;
  return result;
}

Operand Evaluator::term() {
  const std::size_t begin = pos_;
  if (peek() == '.' && isLabelCharacter(peek(1)) && names_.assemblerSyntax()) {
    // A local label: the dot and the label characters after it.
    ++pos_;
    while (pos_ < text_.size() && isLabelCharacter(text_[pos_]))
      ++pos_;
    if (const auto value = names_.valueOf(text_.substr(begin, pos_ - begin)))
      return {Message::ok, *value};
    undefined_ = true;
    return {Message::ok, 0};
  }
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (endsTerm(c)) break;
    if (c == '&' && pos_ != begin) break;
    ++pos_;
  }
  const std::string_view text = text_.substr(begin, pos_ - begin);
  if (text == "$") {
    if (const auto here = names_.currentAddress()) return {Message::ok, *here};
  }
  return termValue(names_, text, undefined_);
}

// Whether the text is one term and nothing else: no operator, parenthesis or suffix, and no
// "!" before it. Most operands are a number or a name, and for those the descent through the
// operator levels would only hand the term's value back up.
bool isSingleTerm(std::string_view text) {
  if (text.front() == '!') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (endsTerm(text[i]) || (text[i] == '&' && i != 0)) return false;
  }
  return true;
}

} // namespace

ExpressionResult evaluateExpression(const NameValues &names, std::string_view text) {
  // The text ends at its first NUL, and only as much of it as fits the buffer is evaluated.
  text = text.substr(0, maxExpressionLength);
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return {Message::illegalOperand, 0, false};
  Evaluator evaluator(names, text);
  const Operand result = isSingleTerm(text) ? evaluator.term() : evaluator.comparison();
  if (result.status != Message::ok) return {result.status, 0, false};
  // The assembler takes no text after a whole expression ("1)", a second suffix as in
  // "X.N.L"): it would be dropped without a word.
  if (names.assemblerSyntax() && !evaluator.atEnd()) return {Message::illegalOperand, 0, false};
  return {Message::ok, result.value, evaluator.undefined()};
}
