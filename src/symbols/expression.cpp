#include "symbols/expression.h"

#include <array>
#include <cstddef>
#include <optional>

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

// The same set as a table, since every character of every term is tested against it. NUL ends
// a term as well: the text ends at its first NUL, and the direct reading of sums looks at the
// text before it is cut there.
constexpr std::array<bool, 256> termEnderTable = [] {
  std::array<bool, 256> table{};
  for (const char c : termEnders)
    table[static_cast<unsigned char>(c)] = true;
  table[0] = true;
  return table;
}();

bool endsTerm(char c) {
  return termEnderTable[static_cast<unsigned char>(c)];
}

// The same after a term's first character, where "&" ends it too.
constexpr std::array<bool, 256> laterTermEnderTable = [] {
  std::array<bool, 256> table = termEnderTable;
  table['&'] = true;
  return table;
}();

bool endsLaterTerm(char c) {
  return laterTermEnderTable[static_cast<unsigned char>(c)];
}

struct Operand {
  Message status = Message::ok;
  std::uint32_t value = 0;
};

class Evaluator {
public:
  Evaluator(const NameValues &names, std::string_view text) : names_(names), text_(text) {}

  Operand comparison();
  /// The value of a text of terms joined by "+", "-", "*", "/" and "%", as comparison gives it;
  /// nothing, with no name asked, for a text of any other shape.
  std::optional<Operand> sumOfTerms();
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
  Operand term();
  Operand termValue(std::string_view text);
  std::size_t termEnd(std::size_t begin) const;
  Operand sumOfProducts(const std::uint16_t *ends, std::size_t count);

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
  if (pos_ < text_.size() && !endsTerm(text_[pos_])) pos_ = termEnd(pos_);
  return termValue(text_.substr(begin, pos_ - begin));
}

// A number, or else the value of a label; a name no label has counts as 0 and is marked. "$"
// alone is the current address where the text has one.
Operand Evaluator::termValue(std::string_view text) {
  if (text == "$") {
    if (const auto here = names_.currentAddress()) return {Message::ok, *here};
  }
  if (const TermResult number = parseTerm(text); number.status == Message::ok)
    return {Message::ok, number.value};
  if (checkLabelName(text) != Message::ok) return {Message::labelTypeMismatch, 0};
  if (const auto value = names_.valueOf(text)) return {Message::ok, *value};
  undefined_ = true;
  return {Message::ok, 0};
}

// Where the term that starts at begin ends: at the end of the text or at the first character
// that ends a term ("&" does so after the first character).
std::size_t Evaluator::termEnd(std::size_t begin) const {
  std::size_t end = begin + 1;
  while (end < text_.size() && !endsLaterTerm(text_[end]))
    ++end;
  return end;
}

// Most operands are a number, a name, a name plus or minus a number, or now and then a product
// of numbers ("$A1*256+$D7"). Such a text is terms joined by "+", "-", "*", "/" and "%", and every
// level of the descent above the sum would hand its value straight back up, so the products are
// worked out and added and subtracted left to right as the descent does: the same names asked in
// the same order, the same wrap-around, a division by zero refused where the descent refuses it,
// and the first failing term's status. The shape of the whole text is checked before any term is
// read, so that a text of another shape goes to the descent with no name asked yet.
std::optional<Operand> Evaluator::sumOfTerms() {
  // Where each term ends; a text of maxExpressionLength characters holds at most this many.
  std::array<std::uint16_t, maxExpressionLength / 2 + 1> ends;
  std::size_t count = 0;
  bool products = false;
  for (std::size_t begin = 0;;) {
    if (begin == text_.size()) return std::nullopt;
    const char first = text_[begin];
    if (first == '!' || endsTerm(first)) return std::nullopt;
    const std::size_t end = termEnd(begin);
    ends[count++] = static_cast<std::uint16_t>(end);
    if (end == text_.size()) break;
    const char joint = text_[end];
    if (joint != '+' && joint != '-') {
      if (joint != '*' && joint != '/' && joint != '%') return std::nullopt;
      products = true;
    }
    begin = end + 1;
  }
  if (products) return sumOfProducts(ends.data(), count);
  std::uint32_t sum = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Operand term = termValue(text_.substr(begin, ends[i] - begin));
    if (term.status != Message::ok) return term;
    sum = begin == 0 || text_[begin - 1] == '+' ? sum + term.value : sum - term.value;
    begin = ends[i] + 1;
  }
  pos_ = text_.size();
  return Operand{Message::ok, sum};
}

// The same for terms (ending at ends) joined by products as well.
Operand Evaluator::sumOfProducts(const std::uint16_t *ends, std::size_t count) {
  // The sum so far, and the product being worked out with the sign it is added with.
  std::uint32_t sum = 0;
  std::uint32_t product = 0;
  bool subtracted = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Operand term = termValue(text_.substr(begin, ends[i] - begin));
    if (term.status != Message::ok) return term;
    const char joint = begin == 0 ? '+' : text_[begin - 1];
    if (joint == '+' || joint == '-') {
      sum = subtracted ? sum - product : sum + product;
      subtracted = joint == '-';
      product = term.value;
    } else if (joint == '*') {
      product *= term.value;
    } else {
      if (term.value == 0) return {Message::couldNotCalculate, 0};
      product = joint == '/' ? product / term.value : product % term.value;
    }
    begin = ends[i] + 1;
  }
  pos_ = text_.size();
  return {Message::ok, subtracted ? sum - product : sum + product};
}

// What an evaluation that ended with result gives.
ExpressionResult finish(const NameValues &names, const Evaluator &evaluator, Operand result) {
  if (result.status != Message::ok) return {result.status, 0, false};
  // The assembler takes no text after a whole expression ("1)", a second suffix as in
  // "X.N.L"): it would be dropped without a word.
  if (names.assemblerSyntax() && !evaluator.atEnd()) return {Message::illegalOperand, 0, false};
  return {Message::ok, result.value, evaluator.undefined()};
}

ExpressionResult evaluate(const NameValues &names, std::string_view text, bool sumsDirectly) {
  // Only as much of the text as fits the buffer is evaluated, and it ends at its first NUL. No
  // text read directly holds a NUL (it ends a term, and no term there ends so), so the text is
  // cut there only for the descent.
  text = text.substr(0, maxExpressionLength);
  if (sumsDirectly) {
    // Most operands are a plain number: one term, as it holds no character that ends one, of
    // that number's value in every reading.
    if (const std::optional<std::uint32_t> number = plainNumber(text))
      return {Message::ok, *number, false};
    Evaluator direct(names, text);
    if (const std::optional<Operand> sum = direct.sumOfTerms()) return finish(names, direct, *sum);
  }
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return {Message::illegalOperand, 0, false};
  Evaluator evaluator(names, text);
  const Operand result = evaluator.comparison();
  return finish(names, evaluator, result);
}

} // namespace

ExpressionResult evaluateExpression(const NameValues &names, std::string_view text) {
  return evaluate(names, text, true);
}

ExpressionResult evaluateExpressionByDescent(const NameValues &names, std::string_view text) {
  return evaluate(names, text, false);
}
