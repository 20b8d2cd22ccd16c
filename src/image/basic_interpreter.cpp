/*
 * Runs a BASIC program text far enough to learn which bytes it POKEs into memory up to address
 * &FFFF and whether it ends with a CALL, recording both in a BasicRun. Interpreter splits the text
 * into lines once and indexes them by line number. Before anything runs, it gathers every DATA
 * item in file order. It then executes statement by statement from the first line, with one Place
 * cursor shared by the statement handlers and the recursive-descent expression parser. Any error
 * is thrown as Failure and caught in run, which records the line and reason; BasicLimits caps the
 * statements run, the nesting depth and the string length.
 */
#include "image/basic_interpreter.h"

#include "image/text_readers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

// Nothing from this character on is read, neither the rest of its line nor any later line.
constexpr int endOfFileMark = 26;
// At most this many characters of a statement or DATA item are quoted in an error message.
constexpr std::size_t shownStatement = 24;

// Only ASCII a-z are changed; every other byte is returned as it is.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  const char u = upper(c);
  return u >= 'A' && u <= 'Z';
}

/// Words that end a variable name written right before them ("FORI=ATOB").
constexpr std::string_view stopWords[] = {"TO", "THEN", "STEP", "AND", "OR", "GOTO", "GOSUB"};

/// Statements that do nothing a load depends on.
constexpr std::string_view ignoredStatements[] = {
    "PRINT", "LPRINT", "BEEP",   "WAIT",   "CLEAR", "CLS",    "CURSOR",  "USING",
    "PAUSE", "RANDOM", "DEGREE", "RADIAN", "GRAD",  "LOCATE", "GCURSOR", "CSIZE"};

// A number unless isString is set, in which case text holds the value and number is unused.
struct Value {
  bool isString = false;
  double number = 0;
  std::string text;
};

// Thrown by fail to abandon the whole run; only run catches it.
struct Failure {
  std::string reason;
};

// number stays -1 when the line has no leading digits; such a line can be run into but never
// jumped to.
struct Line {
  long number = -1;
  std::string text;
  std::size_t body = 0; ///< where the statements start, after the line number
};

// line is the index into lines_, not the BASIC line number; quoted items can only be READ into
// string variables.
struct DataItem {
  std::string text;
  bool quoted = false;
  std::size_t line = 0;
};

// A line index into lines_ and a character position in that line's text; used as the cursor, as a
// GOSUB return point and as a FOR body start.
struct Place {
  std::size_t line = 0;
  std::size_t pos = 0;
};

// body is the place right after the FOR statement, where NEXT jumps back to.
struct ForLoop {
  std::string variable;
  double limit = 0;
  double step = 1;
  Place body;
};

class Interpreter {
public:
  Interpreter(std::string_view program, const BasicLimits &limits, BasicRun &run)
      : limits_(limits), run_(run) {
    split(program);
  }

  // DATA is collected before the first statement runs, so a READ also sees DATA written on later
  // lines. ok is set only when no Failure escaped, whether the program hit END, STOP, CALL or ran
  // past its last line.
  void run() {
    try {
      collectData();
      place_ = {0, lines_.empty() ? 0 : lines_[0].body};
      while (place_.line < lines_.size()) {
        if (++steps_ > limits_.steps)
          fail("more than " + std::to_string(limits_.steps) + " statements run");
        if (!statement()) break;
      }
      run_.ok = true;
    } catch (const Failure &failure) {
      // place_ still points at the failing statement; an unnumbered line (number -1) gets the
      // second wording.
      const Line *line = place_.line < lines_.size() ? &lines_[place_.line] : nullptr;
      if (line) run_.errorLine = line->number;
      run_.error = line && line->number >= 0 ? "line " + std::to_string(line->number) + ": "
                                             : std::string("a line without number: ");
      run_.error += failure.reason;
    }
  }

private:
  // ---- program text ----
  void split(std::string_view program) {
    std::size_t at = 0;
    while (at < program.size()) {
      std::size_t end = program.find('\n', at);
      if (end == std::string_view::npos) end = program.size();
      std::string_view text = program.substr(at, end - at);
      at = end + 1;
      const std::size_t mark = text.find(static_cast<char>(endOfFileMark));
      const bool last = mark != std::string_view::npos;
      if (last) text = text.substr(0, mark);
      Line line;
      for (char c : text) {
        if (c != '\r') line.text += c;
      }
      // For "10 POKE 1,2\r" the CR is dropped, number becomes 10 and body is 2, the blank before
      // POKE.
      std::size_t p = 0;
      while (p < line.text.size() && (line.text[p] == ' ' || line.text[p] == '\t'))
        ++p;
      if (p < line.text.size() && isDigit(line.text[p])) {
        long number = 0;
        while (p < line.text.size() && isDigit(line.text[p])) {
          // Saturates at 999999, so a long run of digits cannot overflow long.
          number = std::min(number * 10 + (line.text[p] - '0'), 999999L);
          ++p;
        }
        line.number = number;
      }
      line.body = p;
      // Blank lines are dropped, so lines_ indices skip them; for a repeated line number emplace
      // keeps the first line's index.
      if (line.text.find_first_not_of(" \t") != std::string::npos) {
        if (line.number >= 0) lineIndex_.emplace(line.number, lines_.size());
        lines_.push_back(std::move(line));
      }
      if (last) break;
    }
  }

  // Valid only while place_.line is inside lines_; the run loop and the handlers keep it so.
  const std::string &text() const { return lines_[place_.line].text; }
  bool atEnd() const { return place_.pos >= text().size(); }
  char peek() const { return atEnd() ? '\0' : text()[place_.pos]; }
  void blanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t'))
      ++place_.pos;
  }
  // word must be upper case; the text is compared case-insensitively and with no word boundary, so
  // "PRINTX" starts with PRINT.
  bool startsWith(std::string_view word, std::size_t at) const {
    const std::string &t = text();
    if (t.size() - std::min(at, t.size()) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper(t[at + i]) != word[i]) return false;
    }
    return true;
  }
  bool keyword(std::string_view word) {
    blanks();
    if (!startsWith(word, place_.pos)) return false;
    place_.pos += word.size();
    return true;
  }
  bool symbol(char c) {
    blanks();
    if (peek() != c) return false;
    ++place_.pos;
    return true;
  }
  void expect(char c) {
    if (!symbol(c)) fail(std::string("\"") + c + "\" expected");
  }
  [[noreturn]] void fail(const std::string &reason) const { throw Failure{reason}; }
  // Quotes up to 24 characters from where the statement began, cut at the first colon (even one
  // inside quotes) and with trailing blanks trimmed.
  [[noreturn]] void cannotRun(std::size_t from) const {
    std::string shown = text().substr(from, shownStatement);
    const std::size_t colon = shown.find(':');
    if (colon != std::string::npos) shown.resize(colon);
    while (!shown.empty() && shown.back() == ' ')
      shown.pop_back();
    fail("cannot run \"" + shown + "\"");
  }
  /// Moves to the ":" that ends the statement (outside quotes) or the end of the line.
  void skipStatement() {
    // An opening quote hides colons until its closing quote; an unclosed quote runs to the end of
    // the line.
    while (!atEnd() && peek() != ':') {
      if (peek() == '"') {
        ++place_.pos;
        while (!atEnd() && peek() != '"')
          ++place_.pos;
      }
      if (!atEnd()) ++place_.pos;
    }
  }
  void nextLine() {
    // Past the last line the position is 0, and the run loop ends because place_.line equals
    // lines_.size().
    place_ = {place_.line + 1, place_.line + 1 < lines_.size() ? lines_[place_.line + 1].body : 0};
  }
  void jump(double target) {
    const auto it = lineIndex_.find(static_cast<long>(target));
    if (target < 0 || it == lineIndex_.end())
      fail("no line " + std::to_string(static_cast<long>(target)));
    place_ = {it->second, lines_[it->second].body};
  }

  // ---- DATA ----
  void collectData() {
    // Walks each line statement by statement without running anything; REM or an apostrophe ends
    // the walk of that line. It moves place_, which run resets afterwards.
    for (std::size_t l = 0; l < lines_.size(); ++l) {
      place_ = {l, lines_[l].body};
      blanks();
      if (peek() == '"') skipQuoted(); // a label
      while (!atEnd()) {
        blanks();
        if (keyword("REM") || peek() == '\'') break;
        if (keyword("DATA"))
          readDataItems(l);
        else
          skipStatement();
        if (peek() == ':') ++place_.pos;
      }
    }
  }
  // Only the first DATA statement of a line is recorded in dataStart_. For DATA 12, "A,B" ,3 the
  // items are "12", "A,B" (quoted) and "3"; DATA 1,,2 gives an empty middle item.
  void readDataItems(std::size_t l) {
    if (dataStart_.find(l) == dataStart_.end()) dataStart_.emplace(l, data_.size());
    for (;;) {
      blanks();
      DataItem item;
      item.line = l;
      if (peek() == '"') {
        item.quoted = true;
        ++place_.pos;
        while (!atEnd() && peek() != '"')
          item.text += text()[place_.pos++];
        if (!atEnd()) ++place_.pos;
        blanks();
      } else {
        while (!atEnd() && peek() != ',' && peek() != ':')
          item.text += text()[place_.pos++];
        while (!item.text.empty() && (item.text.back() == ' ' || item.text.back() == '\t'))
          item.text.pop_back();
      }
      data_.push_back(std::move(item));
      if (peek() != ',') return;
      ++place_.pos;
    }
  }

  // ---- statements ----
  /// Runs one statement; false when the program ends.
  bool statement() {
    // A quoted label is skipped only at the start of a line's body, not after a colon.
    const bool firstOfLine = place_.pos == lines_[place_.line].body;
    blanks();
    if (firstOfLine) {
      // A label in double quotes may open a line.
      if (peek() == '"') {
        skipQuoted();
        blanks();
      }
    }
    if (atEnd()) {
      nextLine();
      return true;
    }
    if (symbol(':')) return true;
    const std::size_t start = place_.pos;
    // REM and an apostrophe skip the rest of the line, statements after a colon included.
    if (keyword("REM") || symbol('\'')) {
      nextLine();
      return true;
    }
    if (keyword("DATA")) {
      skipStatement();
      return true;
    }
    // Matched as prefixes with no word boundary, in the order listed, before any assignment is
    // tried.
    for (std::string_view word : ignoredStatements) {
      if (keyword(word)) {
        skipStatement();
        return true;
      }
    }
    if (keyword("POKE")) return poke();
    if (keyword("FOR")) return forStatement();
    if (keyword("NEXT")) return next();
    if (keyword("READ")) return read();
    if (keyword("RESTORE")) return restore();
    if (keyword("IF")) return ifStatement();
    if (keyword("GOTO")) {
      jump(number(expression()));
      return true;
    }
    if (keyword("GOSUB")) {
      const double target = number(expression());
      if (calls_.size() >= limits_.depth) fail("GOSUB calls nested too deep");
      // The saved place is just after the target expression, so RETURN resumes with the rest of
      // the GOSUB line.
      calls_.push_back(place_);
      jump(target);
      return true;
    }
    if (keyword("RETURN")) {
      if (calls_.empty()) fail("RETURN without GOSUB");
      place_ = calls_.back();
      calls_.pop_back();
      return true;
    }
    if (keyword("END") || keyword("STOP")) return false;
    // Records the address when one is given; with or without it the run stops here.
    if (keyword("CALL")) {
      blanks();
      if (!atEnd() && peek() != ':') {
        run_.callAddress = address(expression());
        run_.called = true;
      }
      return false;
    }
    // LET is optional; any statement not matched above must be an assignment or the run fails.
    keyword("LET");
    if (!assignment()) cannotRun(start);
    return true;
  }
  void skipQuoted() {
    ++place_.pos;
    while (!atEnd() && peek() != '"')
      ++place_.pos;
    if (!atEnd()) ++place_.pos;
  }
  void endOfStatement(std::size_t start) {
    blanks();
    if (!atEnd() && peek() != ':') cannotRun(start);
  }

  // Values go to consecutive addresses: POKE &100,1,2 stores 1 at 256 and 2 at 257; lowest and
  // highest widen to cover every address written.
  bool poke() {
    const std::size_t start = place_.pos;
    std::uint32_t at = address(expression());
    std::size_t count = 0;
    while (symbol(',')) {
      const double value = number(expression());
      if (value < 0 || value > 255 || value != std::floor(value))
        fail("POKE value " + shown(value) + " is no byte");
      // address checked only the first address; this catches a run of values that steps past
      // &FFFF.
      if (at > 0xFFFF) fail("POKE past address &FFFF");
      run_.memory[at] = static_cast<std::uint8_t>(value);
      run_.lowest = std::min(run_.lowest, at);
      run_.highest = std::max(run_.highest, at);
      run_.poked = true;
      ++at;
      ++count;
    }
    if (count == 0) fail("POKE without a value");
    endOfStatement(start);
    return true;
  }

  bool forStatement() {
    const std::size_t start = place_.pos;
    const auto variable = name();
    if (!variable || variable->back() == '$') cannotRun(start);
    expect('=');
    const double first = number(expression());
    if (!keyword("TO")) fail("TO expected");
    const double limit = number(expression());
    double step = 1;
    if (keyword("STEP")) step = number(expression());
    endOfStatement(start);
    numbers_[*variable] = first;
    // A FOR of a loop already open ends that loop and the ones inside it.
    for (std::size_t i = loops_.size(); i-- > 0;) {
      if (loops_[i].variable == *variable) {
        loops_.resize(i);
        break;
      }
    }
    // Checked after any reopened loop was removed, so reopening never counts against the depth.
    if (loops_.size() >= limits_.depth) fail("FOR loops nested too deep");
    loops_.push_back({*variable, limit, step, place_});
    return true;
  }

  bool next() {
    const std::size_t start = place_.pos;
    blanks();
    std::optional<std::string> variable;
    // A bare NEXT steps the innermost loop; a named NEXT first drops every loop opened inside the
    // named one.
    if (!atEnd() && peek() != ':') variable = name();
    if (loops_.empty()) fail("NEXT without FOR");
    if (variable) {
      while (!loops_.empty() && loops_.back().variable != *variable)
        loops_.pop_back();
      if (loops_.empty()) fail("NEXT without FOR");
    }
    endOfStatement(start);
    ForLoop &loop = loops_.back();
    double &value = numbers_[loop.variable];
    value += loop.step;
    // A negative step counts down, so the body repeats while the value is still at or above the
    // limit.
    if (loop.step >= 0 ? value <= loop.limit : value >= loop.limit)
      place_ = loop.body;
    else
      loops_.pop_back();
    return true;
  }

  // Each name takes the next DATA item in file order; string variables take its text cut to
  // stringLength, numeric ones need an unquoted item that constant accepts.
  bool read() {
    const std::size_t start = place_.pos;
    do {
      const auto variable = name();
      if (!variable) cannotRun(start);
      if (nextData_ >= data_.size()) fail("READ after the last DATA item");
      const DataItem &item = data_[nextData_++];
      if (variable->back() == '$') {
        strings_[*variable] = item.text.substr(0, limits_.stringLength);
      } else {
        const auto value = constant(item.text);
        if (item.quoted || !value)
          fail("DATA item \"" + item.text.substr(0, shownStatement) + "\" is no number");
        numbers_[*variable] = *value;
      }
    } while (symbol(','));
    endOfStatement(start);
    return true;
  }

  bool restore() {
    blanks();
    nextData_ = 0;
    if (atEnd() || peek() == ':') return true;
    const auto target = static_cast<long>(number(expression()));
    const auto it = lineIndex_.find(target);
    if (it == lineIndex_.end()) fail("no line " + std::to_string(target));
    const auto data = dataStart_.lower_bound(it->second);
    nextData_ = data == dataStart_.end() ? data_.size() : data->second;
    return true;
  }

  // A false condition skips the rest of the line. A true one continues with the next statement, or
  // jumps when THEN is followed by a digit; "IF X GOTO 100" therefore runs the GOTO as the next
  // statement.
  bool ifStatement() {
    const bool condition = number(expression()) != 0;
    if (!condition) {
      nextLine();
      return true;
    }
    if (keyword("THEN")) {
      blanks();
      if (isDigit(peek())) jump(number(expression()));
    }
    return true;
  }

  // False sends statement to cannotRun; a string variable accepts only a string value, and a
  // numeric one only a number.
  bool assignment() {
    const auto variable = name();
    if (!variable || !symbol('=')) return false;
    const Value value = expression();
    if (variable->back() == '$') {
      if (!value.isString) fail("number given to " + *variable);
      strings_[*variable] = value.text;
    } else {
      numbers_[*variable] = number(value);
    }
    blanks();
    return atEnd() || peek() == ':';
  }

  // ---- names and values ----
  std::optional<std::string> name() {
    blanks();
    if (!isLetter(peek())) return std::nullopt;
    std::string result(1, upper(text()[place_.pos++]));
    if (!atEnd() && (isLetter(peek()) || isDigit(peek()))) {
      bool stop = false;
      for (std::string_view word : stopWords)
        stop = stop || startsWith(word, place_.pos);
      if (!stop) result += upper(text()[place_.pos++]);
    }
    if (peek() == '$') {
      result += '$';
      ++place_.pos;
    }
    if (peek() == '(') fail("arrays are not run");
    return result;
  }

  // Up to 10 significant digits, as used in messages and STR$.
  static std::string shown(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
  }
  double number(const Value &value) const {
    if (value.isString) fail("a string where a number belongs");
    return value.number;
  }
  // Accepts only whole numbers from 0 to &FFFF.
  std::uint32_t address(const Value &value) const {
    const double a = number(value);
    if (a < 0 || a > 0xFFFF || a != std::floor(a)) fail("address " + shown(a) + " out of range");
    return static_cast<std::uint32_t>(a);
  }
  /// A DATA item or VAL argument as a number: decimal, or "&" / "&H" hex, with a sign.
  static std::optional<double> constant(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ')
      ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    double value = 0;
    std::size_t digits = 0;
    if (p < text.size() && text[p] == '&') {
      ++p;
      if (p + 1 < text.size() && upper(text[p]) == 'H' && hexDigitValue(text[p + 1]) >= 0) ++p;
      for (; p < text.size() && hexDigitValue(text[p]) >= 0; ++p, ++digits)
        value = std::min(value * 16 + hexDigitValue(text[p]), 1e12);
    } else {
      for (; p < text.size() && isDigit(text[p]); ++p, ++digits)
        value = std::min(value * 10 + (text[p] - '0'), 1e12);
      if (p < text.size() && text[p] == '.') {
        double scale = 0.1;
        for (++p; p < text.size() && isDigit(text[p]); ++p, ++digits, scale /= 10)
          value += (text[p] - '0') * scale;
      }
    }
    while (p < text.size() && text[p] == ' ')
      ++p;
    if (digits == 0 || p != text.size()) return std::nullopt;
    return negative ? -value : value;
  }

  // Precedence from lowest: OR, AND, NOT, one comparison, + and -, * and /, ^, unary sign,
  // primary.
  Value expression() { return orTerm(); }
  static Value numeric(double v) { return Value{false, v, {}}; }
  // Clamping keeps the conversion to long defined for any double.
  static long integer(double v) { return static_cast<long>(std::clamp(v, -1e15, 1e15)); }

  Value orTerm() {
    Value left = andTerm();
    while (keyword("OR"))
      left = numeric(static_cast<double>(integer(number(left)) | integer(number(andTerm()))));
    return left;
  }
  Value andTerm() {
    Value left = notTerm();
    while (keyword("AND"))
      left = numeric(static_cast<double>(integer(number(left)) & integer(number(notTerm()))));
    return left;
  }
  Value notTerm() {
    if (keyword("NOT")) return numeric(static_cast<double>(~integer(number(notTerm()))));
    return comparison();
  }
  // At most one comparison per level. Two-character operators combine their flags: "<>" sets less
  // and greater, so it holds whenever the sides differ; "=<" and ">=" work too, while a repeated
  // character like "==" is not combined.
  Value comparison() {
    Value left = sum();
    blanks();
    const char c = peek();
    if (c != '=' && c != '<' && c != '>') return left;
    ++place_.pos;
    bool less = c == '<', greater = c == '>', equal = c == '=';
    const char d = peek();
    if ((d == '=' || d == '<' || d == '>') && d != c) {
      ++place_.pos;
      less = less || d == '<';
      greater = greater || d == '>';
      equal = equal || d == '=';
    }
    const Value right = sum();
    int order = 0;
    // Strings are compared byte by byte.
    if (left.isString != right.isString) fail("a string compared with a number");
    if (left.isString)
      order = left.text < right.text ? -1 : left.text > right.text ? 1 : 0;
    else
      order = left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
    const bool holds = (order < 0 && less) || (order > 0 && greater) || (order == 0 && equal);
    return numeric(holds ? 1 : 0);
  }
  Value sum() {
    Value left = product();
    for (;;) {
      if (symbol('+')) {
        const Value right = product();
        // + joins two strings; a string mixed with a number fails in number().
        if (left.isString && right.isString) {
          left.text += right.text;
          if (left.text.size() > limits_.stringLength) fail("string too long");
        } else {
          left = numeric(number(left) + number(right));
        }
      } else if (symbol('-')) {
        left = numeric(number(left) - number(product()));
      } else {
        return left;
      }
    }
  }
  Value product() {
    Value left = power();
    for (;;) {
      if (symbol('*')) {
        left = numeric(number(left) * number(power()));
      } else if (symbol('/')) {
        const double right = number(power());
        if (right == 0) fail("division by zero");
        left = numeric(number(left) / right);
      } else {
        return left;
      }
    }
  }
  Value power() {
    Value left = unary();
    while (symbol('^')) {
      // Left-associative: 2^3^2 is (2^3)^2, which is 64.
      const double result = std::pow(number(left), number(unary()));
      if (!std::isfinite(result)) fail("number out of range");
      left = numeric(result);
    }
    return left;
  }
  Value unary() {
    // The sign binds tighter than ^, so -2^2 is (-2)^2, which is 4.
    if (symbol('-')) return numeric(-number(unary()));
    if (symbol('+')) return numeric(number(unary()));
    return primary();
  }
  Value argument() {
    expect('(');
    Value v = expression();
    expect(')');
    return v;
  }
  Value primary() {
    blanks();
    const char c = peek();
    // The literal's extent is scanned first and parsed as a whole, so "1.2.3" is rejected as
    // "number expected".
    if (isDigit(c) || c == '.' || c == '&') {
      std::size_t end = place_.pos;
      const std::string &t = text();
      if (c == '&') {
        ++end;
        if (end + 1 < t.size() && upper(t[end]) == 'H' && hexDigitValue(t[end + 1]) >= 0) ++end;
        while (end < t.size() && hexDigitValue(t[end]) >= 0)
          ++end;
      } else {
        while (end < t.size() && (isDigit(t[end]) || t[end] == '.'))
          ++end;
      }
      const auto value = constant(std::string_view(t).substr(place_.pos, end - place_.pos));
      if (!value) fail("number expected");
      place_.pos = end;
      return numeric(*value);
    }
    if (c == '"') {
      Value v;
      v.isString = true;
      ++place_.pos;
      while (!atEnd() && peek() != '"')
        v.text += text()[place_.pos++];
      if (!atEnd()) ++place_.pos;
      return v;
    }
    if (symbol('(')) {
      Value v = expression();
      expect(')');
      return v;
    }
    // Reads the memory the run POKEs into, so earlier POKEs are seen.
    if (keyword("PEEK")) return numeric(run_.memory[address(argument())]);
    if (keyword("INT")) return numeric(std::floor(number(argument())));
    if (keyword("ABS")) return numeric(std::fabs(number(argument())));
    if (keyword("SGN")) {
      const double v = number(argument());
      return numeric(v > 0 ? 1 : v < 0 ? -1 : 0);
    }
    if (keyword("LEN")) return numeric(static_cast<double>(text(argument()).size()));
    if (keyword("ASC")) {
      const std::string s = text(argument());
      return numeric(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    }
    // Text that constant rejects gives 0 rather than an error.
    if (keyword("VAL")) return numeric(constant(text(argument())).value_or(0));
    if (keyword("CHR$")) {
      const double v = number(argument());
      // Fractions are truncated, so CHR$(65.9) gives the byte 65.
      if (v < 0 || v > 255) fail("CHR$ of " + shown(v));
      return Value{true, 0, std::string(1, static_cast<char>(static_cast<int>(v)))};
    }
    if (keyword("STR$")) return Value{true, 0, shown(number(argument()))};
    if (keyword("MID$")) return slice('M');
    if (keyword("LEFT$")) return slice('L');
    if (keyword("RIGHT$")) return slice('R');
    // Any other word is a variable; one never assigned reads as 0 or an empty string, since
    // operator[] inserts it.
    const std::size_t start = place_.pos;
    const auto variable = name();
    if (!variable) cannotRun(start);
    if (variable->back() == '$') return Value{true, 0, strings_[*variable]};
    return numeric(numbers_[*variable]);
  }
  std::string text(const Value &value) const {
    if (!value.isString) fail("a number where a string belongs");
    return value.text;
  }
  /// MID$ ('M'), LEFT$ ('L') or RIGHT$ ('R'), the keyword taken.
  Value slice(char which) {
    expect('(');
    const std::string s = text(expression());
    expect(',');
    const double a = number(expression());
    double b = 0;
    const bool third = which == 'M' && symbol(',');
    if (third) b = number(expression());
    expect(')');
    const auto clampSize = [&](double v) {
      return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(s.size())));
    };
    Value v;
    v.isString = true;
    if (which == 'L') {
      v.text = s.substr(0, clampSize(a));
    } else if (which == 'R') {
      v.text = s.substr(s.size() - clampSize(a));
    } else {
      const std::size_t from = clampSize(a - 1);
      v.text = s.substr(from, third ? clampSize(b) : std::string::npos);
    }
    return v;
  }

  const BasicLimits &limits_;
  BasicRun &run_;
  std::vector<Line> lines_;
  // Maps each BASIC line number to its index in lines_.
  std::unordered_map<long, std::size_t> lineIndex_;
  std::vector<DataItem> data_;
  std::map<std::size_t, std::size_t> dataStart_; ///< first DATA item of each line that has some
  // Index into data_ of the item the next READ takes.
  std::size_t nextData_ = 0;
  std::unordered_map<std::string, double> numbers_;
  std::unordered_map<std::string, std::string> strings_;
  std::vector<ForLoop> loops_;
  std::vector<Place> calls_;
  Place place_;
  // Statements started so far, compared with limits_.steps before each one.
  std::uint64_t steps_ = 0;
};

} // namespace

// The returned run holds what the program POKEd and CALLed, and ok, or the error and its line.
BasicRun runBasicLoader(std::string_view program, const BasicLimits &limits) {
  BasicRun run;
  Interpreter(program, limits, run).run();
  return run;
}
