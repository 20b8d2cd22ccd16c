#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "message_support.h"
#include "symbols/expression.h"

namespace {

struct ValueCase {
  std::string_view text;
  std::uint32_t value;
};

struct StatusCase {
  std::string_view text;
  int status;
};

// Names with values, as the label table or the assembler's symbols give them.
class NameMap final : public NameValues {
public:
  std::optional<std::uint32_t> valueOf(std::string_view name) const override {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::uint32_t> values;
};

// Evaluates with the names A = 16 and lower = 7 defined.
class ExpressionTest : public ::testing::Test {
protected:
  void SetUp() override { names.values = {{"A", 16}, {"lower", 7}}; }
  ExpressionResult eval(std::string_view text) { return evaluateExpression(names, text); }

  NameMap names;
};

TEST_F(ExpressionTest, ValuesAndPrecedence) {
  constexpr ValueCase cases[] = {
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"1+2<<3", 24},
      {"1|2=3", 1},
      {"2*3+4*5", 26},
      {"10-3-2", 5},
      {"64/4/2", 8},
      {"1<<2<<3", 32},
      {"6&3|8", 10},
      {"6^3", 5},
      {"0-1", 4294967295u},
      {"7/2", 3},
      {"7%2", 1},
      {"256*256*256*256", 0},
      {"65535*65535", 4294836225u},
      {"1<<33", 2},
      {"1<<32", 1},
      {"$8000>>15", 1},
      {"0-1>>31", 1},
      {"$1234.H", 0x12},
      {"$1234.h", 0x12},
      {"$1234.L", 0x34},
      {"$1234.l", 0x34},
      {"0.N", 4294967295u},
      {"0.n", 4294967295u},
      {"(0-1).H", 0x00FFFFFF},
      {"!0", 1},
      {"!5", 0},
      {"!$100.H", 0},
      {"!(1-1)", 1},
      {"3<>4", 1},
      {"3><4", 1},
      {"3<4", 1},
      {"4>3", 1},
      {"3<=3", 1},
      {"3=<3", 1},
      {"4>=4", 1},
      {"4=>4", 1},
      {"2=3", 0},
      {"3<>3", 0},
      {"4<3", 0},
      {"0-1>1", 1},
      {"1=1=1", 1},
      {"&FF&$0F", 15},
      {"&B1&&B11", 1},
      {"&b101", 5},
      {"\"A\"+1", 66},
      {"\"AB\"", 16706},
      {"(1))", 1},
      {"(1)2", 1},
      {"$1234.H.L", 0x12},
      {"$1234.HX", 0x12},
      {"A+1", 17},
      {"A*A", 256},
      {"lower", 7},
      {"A.N.L", 0xFFFFFFEF},
      {"((((7))))", 7},
  };
  for (const auto &c : cases) {
    const ExpressionResult r = eval(c.text);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_FALSE(r.undefined) << c.text;
  }
}

TEST_F(ExpressionTest, ErrorCodes) {
  constexpr StatusCase cases[] = {
      {"", 6},
      {"$1234.X", 6},
      {"A.", 6},
      {"A.B", 6},
      {"(1+2", 7},
      {"((1)", 7},
      {"(", 9},
      {"+5", 9},
      {"-5", 9},
      {"5+", 9},
      {"!!0", 9},
      {"A!=B", 9},
      {"1==1", 9},
      {"65536", 9},
      {"$10000", 9},
      {"1A", 9},
      {"A,B", 9},
      {"\"\"", 9},
      {"12345678901234567890123456789012X", 9},
      {"5/0", 14},
      {"5%0", 14},
      {"5/(1-1)", 14},
      {"5(3)", 14},
      {"(1)(2)", 14},
      {"1+2(3)", 14},
      {"1=2(3)", 14},
      {"A(1)", 14},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(eval(c.text).status, c.status) << c.text;
  }
}

TEST_F(ExpressionTest, UndefinedLabelCountsAsZeroWithMark) {
  const ExpressionResult plus = eval("UNDEF+1");
  EXPECT_EQ(plus.status, 0);
  EXPECT_EQ(plus.value, 1u);
  EXPECT_TRUE(plus.undefined);

  // Names are compared exactly, so case matters.
  EXPECT_TRUE(eval("a").undefined);
  EXPECT_TRUE(eval("LOWER").undefined);
  // The mark belongs to one evaluation only.
  EXPECT_FALSE(eval("A").undefined);
  // Dividing by a missing label divides by 0.
  EXPECT_EQ(eval("A/UNDEF").status, 14);
}

TEST_F(ExpressionTest, TextEndsAtNulAndAfter257Characters) {
  EXPECT_EQ(eval(std::string_view("2\0+1", 4)).value, 2u);
  EXPECT_EQ(eval(std::string_view("\0", 1)).status, 6);

  // 128 pairs "1+" and then "1" reach character 257; the "+9" after it is never seen.
  std::string text;
  for (int i = 0; i < 128; ++i)
    text += "1+";
  text += "1+9";
  const ExpressionResult r = eval(text);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.value, 129u);
}

// A text that is one term is read without the descent; in parentheses the same term goes
// through every level of it. Both readings must agree on status, value and mark.
TEST_F(ExpressionTest, SingleTermsReadAsTheDescentReadsThem) {
  std::vector<std::string> texts = {
      "1137", "65535", "65536", "0012",   "$D35B", "&5e22", "&",     "$",      "$g",   "&B1011",
      "&b",   "&B102", "&BEEF", "&FFFF0", "A",     "lower", "LOWER", "nosuch", "1ABC", "_x@",
      "@",    "X Y",   "9 9",   "A&1",    "&&3",   "A#",    "\"A\"", "\"AB\"", "\"\"", "\"ABC\""};
  texts.push_back(std::string(17, 'N'));
  texts.push_back(std::string(33, '1'));
  texts.push_back(std::string("A\0+1", 4));
  texts.push_back(std::string("12\0)", 4));
  for (const std::string &text : texts) {
    const ExpressionResult direct = eval(text);
    const ExpressionResult descent = eval("(" + text.substr(0, text.find('\0')) + ")");
    EXPECT_EQ(direct.status, descent.status) << text;
    EXPECT_EQ(direct.value, descent.value) << text;
    EXPECT_EQ(direct.undefined, descent.undefined) << text;
  }
}

// Sums and differences of terms, the most common operands of a symbol file, read the same in
// parentheses: status, value and mark, also where a term fails, wraps around or something else
// follows.
TEST_F(ExpressionTest, SumsOfTermsReadAsTheDescentReadsThem) {
  std::vector<std::string> texts = {
      "A+1",     "A-17",      "0-1",       "lower-A+A", "$FFFF+$FFFF", "UNDEF+1", "1+UNDEF",
      "UNDEF-A", "A+1A",      "1A+UNDEF",  "A+65536",   "65536+UNDEF", "A+",      "A-",
      "A+-1",    "A--1",      "+A",        "A++1",      "A+&B11",      "A+&H",    "A+&",
      "A&1+1",   "A+1&1",     "A+1.H",     "A-1.L",     "A+!0",        "A+(1)",   "A+1)",
      "A+1*2",   "A+1<<1",    "A-1=15",    "A+1,2",     "A+ 1",        "A+\"B\"", "A+\"\"",
      "1-2-3",   "A+lower-2", "A+1+UNDEF", "A+1/0",     "A+X Y",       "A+1#2",   "A+$g"};
  texts.push_back(std::string("A+1\0+1", 6));
  texts.push_back(std::string("A+\0", 3));
  texts.push_back("A+" + std::string(17, 'N'));
  texts.push_back(std::string(33, '1') + "+1");
  for (const std::string &text : texts) {
    const ExpressionResult direct = eval(text);
    const ExpressionResult descent = eval("(" + text.substr(0, text.find('\0')) + ")");
    EXPECT_EQ(direct.status, descent.status) << text;
    EXPECT_EQ(direct.value, descent.value) << text;
    EXPECT_EQ(direct.undefined, descent.undefined) << text;
  }
  // A sum longer than the buffer: the 129 names that fit are added up, wrapping around.
  std::string longSum;
  for (int i = 0; i < 130; ++i)
    longSum += "A-";
  const ExpressionResult cut = eval(longSum + "1");
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.value, 16u - 128u * 16u);
}

TEST_F(ExpressionTest, DeepParenthesesStayBounded) {
  // 125 levels fit the 257 characters: 125 + 1 + 125 = 251.
  const std::string nested = std::string(125, '(') + "5" + std::string(125, ')');
  const ExpressionResult fits = eval(nested);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.value, 5u);

  // 250 levels: the closing parentheses are cut off with the rest of the text.
  const std::string deep = std::string(250, '(') + "5" + std::string(250, ')');
  EXPECT_EQ(eval(deep).status, 7);

  // An endless run of "(" is cut at 257 and ends with an empty term.
  EXPECT_EQ(eval(std::string(10000, '(')).status, 9);
  EXPECT_EQ(eval(std::string(10000, '!') + "0").status, 9);
  EXPECT_EQ(eval(std::string(5000, '(') + std::string(5000, ')')).status, 9);
}

// Names as the assembler and the symbol reader see them, writing down every name asked for, so
// that two readings of a text can be compared for what they asked as well as what they gave.
class RecordingNames final : public NameValues {
public:
  explicit RecordingNames(bool assembler) : assembler_(assembler) {}
  std::optional<std::uint32_t> valueOf(std::string_view name) const override {
    asked.emplace_back(name);
    if (name == "A") return 16;
    if (name == "lower") return 7;
    if (name == "BIG") return 0xFFFFu;
    if (name == ".loc") return 0x4000;
    return std::nullopt;
  }
  std::optional<std::uint32_t> currentAddress() const override {
    if (!assembler_) return std::nullopt;
    return 0x8000;
  }
  bool assemblerSyntax() const override { return assembler_; }
  mutable std::vector<std::string> asked;

private:
  bool assembler_;
};

// Texts of every shape the evaluator meets: sums of terms (the most common operands), sums with
// one piece of anything else put in, and free mixtures of terms, operators, parentheses,
// suffixes and stray characters; some longer than the evaluator reads.
std::string generatedExpression(std::mt19937 &random) {
  static const std::vector<std::string> terms = {"A",
                                                 "lower",
                                                 "BIG",
                                                 "UNDEF",
                                                 "a",
                                                 ".loc",
                                                 ".none",
                                                 "_x@",
                                                 "1137",
                                                 "0",
                                                 "65535",
                                                 "65536",
                                                 "0012",
                                                 "$D35B",
                                                 "&5e22",
                                                 "&B101",
                                                 "&b",
                                                 "&B12",
                                                 "&",
                                                 "$",
                                                 "$g",
                                                 "\"A\"",
                                                 "\"AB\"",
                                                 "\"\"",
                                                 "\"ABC\"",
                                                 "1A",
                                                 "A1",
                                                 "9X",
                                                 "*",
                                                 "X Y",
                                                 std::string(16, 'N'),
                                                 std::string(17, 'N'),
                                                 std::string(32, '7'),
                                                 std::string(33, '7')};
  static const std::vector<std::string> others = {"*",
                                                  "/",
                                                  "%",
                                                  "&",
                                                  "|",
                                                  "^",
                                                  "<<",
                                                  ">>",
                                                  "<",
                                                  ">",
                                                  "=",
                                                  "<>",
                                                  "<=",
                                                  ">=",
                                                  "=<",
                                                  "!",
                                                  "(",
                                                  ")",
                                                  ".H",
                                                  ".L",
                                                  ".N",
                                                  ".x",
                                                  ".",
                                                  " ",
                                                  ",",
                                                  "#",
                                                  ";",
                                                  "+",
                                                  "-",
                                                  "--",
                                                  "+-",
                                                  "(1)",
                                                  std::string(1, '\0'),
                                                  std::string(1, '\x80'),
                                                  "\t"};
  const auto pick = [&random](const std::vector<std::string> &from) -> const std::string & {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto sign = [&random] { return random() % 2 == 0 ? "+" : "-"; };
  std::string text;
  const auto shape = random() % 4;
  const auto pieces = 1 + random() % (random() % 8 == 0 ? 140 : 5);
  if (shape <= 1) {
    for (std::uint_fast32_t i = 0; i < pieces; ++i)
      text += (i == 0 ? "" : sign()) + pick(terms);
    if (shape == 1) {
      const std::size_t at = random() % (text.size() + 1);
      text.insert(at, pick(others));
    }
  } else {
    for (std::uint_fast32_t i = 0; i < pieces; ++i)
      text += random() % 2 == 0 ? pick(terms) : pick(others);
  }
  return text;
}

// Terms joined by "+", "-", "*", "/" and "%", the texts the evaluator reads directly, among them
// divisions by zero and by names no label has; now and then with one piece of anything else
// put in, which sends the text to the descent.
std::string generatedSumOfProducts(std::mt19937 &random) {
  static const std::vector<std::string> terms = {"A",     "lower", "UNDEF", "0",     "1", "3",  "7",
                                                 "65535", "$D35B", "&5e22", "&B101", "$", "_x@"};
  static const std::vector<std::string> joints = {"+", "-", "*", "/", "%"};
  static const std::vector<std::string> others = {"*", "!", "(", ")", ".H", "&", "<<", "=", " "};
  const auto pick = [&random](const std::vector<std::string> &from) -> const std::string & {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  std::string text = pick(terms);
  const auto pieces = random() % 6;
  for (std::uint_fast32_t i = 0; i < pieces; ++i)
    text += pick(joints) + pick(terms);
  if (random() % 8 == 0) text.insert(random() % (text.size() + 1), pick(others));
  return text;
}

// The direct reading of sums must not be told apart from the descent in any way: status, value,
// mark, and the names asked for in their order (the assembler's names work out pending values
// when asked), with the symbol file's syntax and the assembler's.
TEST(ExpressionProperty, DirectReadingAgreesWithTheDescent) {
  std::mt19937 random(61860);
  for (int i = 0; i < 40000; ++i) {
    const std::string text =
        i % 2 == 0 ? generatedExpression(random) : generatedSumOfProducts(random);
    for (const bool assembler : {false, true}) {
      const RecordingNames direct(assembler);
      const RecordingNames descent(assembler);
      const ExpressionResult fast = evaluateExpression(direct, text);
      const ExpressionResult full = evaluateExpressionByDescent(descent, text);
      ASSERT_EQ(fast.status, full.status) << text << " assembler " << assembler;
      ASSERT_EQ(fast.value, full.value) << text << " assembler " << assembler;
      ASSERT_EQ(fast.undefined, full.undefined) << text << " assembler " << assembler;
      ASSERT_EQ(direct.asked, descent.asked) << text << " assembler " << assembler;
    }
  }
}

} // namespace
