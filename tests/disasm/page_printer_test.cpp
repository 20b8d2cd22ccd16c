/*
 * Tests PagePrinter, which writes a LineRecord as page markup: label references become links, and
 * addresses inside the image become links. Label definitions become dfn anchors, and markup
 * characters become entities. Each test prints through a Fixture that holds four labels and an
 * image from imageStart spanning imageSize bytes. The broadest test checks that the page shows
 * exactly the text printLine writes, once tags are dropped and entities decoded. It also checks
 * that the PrintedParts offsets point back at the record's own fields.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "disasm/line_printer.h"
#include "disasm/page_printer.h"
#include "symbols/label_table.h"

namespace {

// The image covers 0x4000 to 0x40FF, so $40FF is the last address that links and $4100 is the
// first that stays text.
constexpr std::uint32_t imageStart = 0x4000;
constexpr std::size_t imageSize = 0x100;

/// The page's markup as the reader sees it: tags dropped, references decoded.
std::string shownText(std::string_view markup) {
  std::string text;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '<') {
      i = markup.find('>', i);
      continue;
    }
    if (markup[i] != '&') {
      text += markup[i];
      continue;
    }
    const std::size_t end = markup.find(';', i);
    const std::string_view name = markup.substr(i, end + 1 - i);
    // Any other entity becomes "?", so a page that used one, such as "&quot;" outside an
    // attribute, fails the comparison with the plain text.
    text += name == "&amp;" ? "&" : name == "&lt;" ? "<" : name == "&gt;" ? ">" : "?";
    i = end;
  }
  return text;
}

std::string plainText(const LineRecord &line, const LineLayout &layout) {
  std::string text;
  printLine(line, layout, text);
  return text;
}

struct Fixture {
  LabelTable labels;
  // labels is declared before printer, so it is built first. The four labels are only appended in
  // the constructor body, and the cases below expect the printer to find them by index.
  PagePrinter printer{labels.entries(), imageStart, imageSize};
  void add(std::uint32_t value, std::string_view name) {
    LabelEntry entry;
    entry.value = value;
    entry.name = name;
    labels.append(entry);
  }
  Fixture() {
    // The order gives the indices the cases use as an OperandTarget's second field: LOOP 0, TBL 1,
    // PUTCHAR 2, A<&B 3.
    add(0x4010, "LOOP");
    add(0x4080, "TBL");
    add(0x1D12, "PUTCHAR");
    add(0x4020, "A<&B");
  }
  std::string print(const LineRecord &line, SourceMode mode = SourceMode::listing,
                    std::string_view picture = {}, std::size_t *usesAt = nullptr) {
    std::string out;
    const std::size_t at = printer.print(line, LineLayout{mode, true, false}, picture, out);
    // The returned offset marks where the label line ends in out, or PagePrinter::npos when the
    // record has no label.
    if (usesAt != nullptr) *usesAt = at;
    return out;
  }
};

LineRecord instruction(std::string_view mnemonic, std::string_view operand, OperandTarget target) {
  LineRecord line;
  line.address = 0x4004;
  line.length = 3;
  line.code = {0x78, 0x40, 0x10, 0};
  line.mnemonic = mnemonic;
  line.operand[0] = operand;
  line.target[0] = target;
  return line;
}

// A label target links to the label's anchor even when the value lies outside the image (PUTCHAR
// at 0x1D12). With an offset, the link names the label but keeps the operand text, as in TBL+4 at
// 0x4084. Only targets without a label fall back to an address link, and only inside the image.
TEST(PagePrinter, EachKindOfOperandLinksWhereItsTargetIs) {
  constexpr std::uint32_t none = OperandTarget::noLabel;
  struct Case {
    const char *operand;
    OperandTarget target;
    const char *markup; ///< the operand as the page writes it
  };
  const Case cases[] = {
      {"LOOP", {0x4010, 0, ReferenceUse::call, true}, "<a href=#L:LOOP>LOOP</a>"},
      {"TBL+4", {0x4084, 1, ReferenceUse::data, true}, "<a href=#L:TBL>TBL+4</a>"},
      {"PUTCHAR", {0x1D12, 2, ReferenceUse::call, true}, "<a href=#L:PUTCHAR>PUTCHAR</a>"},
      {"A<&B", {0x4020, 3, ReferenceUse::jump, true}, "<a href=#L:A%3C%26B>A&lt;&amp;B</a>"},
      {"$4030",
       {0x4030, none, ReferenceUse::jump, true},
       "<a href=#a\x01"
       "4030>$4030</a>"},
      {"$4030,",
       {0x4030, none, ReferenceUse::data, true},
       "<a href=#a\x01"
       "4030>$4030</a>,"},
      // Outside the image, a register number, and a field that names nothing stay text.
      {"$5000", {0x5000, none, ReferenceUse::jump, true}, "$5000"},
      {"$10", {0x4010, none, ReferenceUse::reg, true}, "$10"},
      {"$4010", {}, "$4010"},
  };
  Fixture f;
  for (const Case &c : cases) {
    const std::string out = f.print(instruction("JP", c.operand, c.target));
    // Matching up to the newline also checks text written after the link, such as the trailing
    // comma.
    EXPECT_NE(out.find(std::string("JP\t") + c.markup + "\n"), std::string::npos)
        << c.operand << ": " << out;
  }
}

// In a comment, upper-case hex followed by "h" or preceded by "$" links when it stands as its own
// word and lies in the image. For example 402Ch is 0x402C and links, while 4100h and $3FFF fall
// outside 0x4000 to 0x40FF.
TEST(PagePrinter, AddressesInCommentsLinkWhenInsideTheImage) {
  struct Case {
    const char *comment;
    const char *markup;
  };
  const Case cases[] = {
      {"DP=402Ch", "DP=<a href=#a\x01"
                   "402C>402Ch</a>"},
      {"see $40FF.", "see <a href=#a\x01"
                     "40FF>$40FF</a>."},
      {"4100h $3FFF", "4100h $3FFF"},     // outside
      {"X402Ch $402CD", "X402Ch $402CD"}, // part of a longer word
      {"402ch <b>", "402ch &lt;b&gt;"},   // lower-case digits are no address
  };
  Fixture f;
  for (const Case &c : cases) {
    LineRecord line = instruction("RTN", "", {});
    line.comment = c.comment;
    const std::string out = f.print(line, SourceMode::plain);
    // In plain mode an empty label field and four tabs come before the "; " that opens the
    // comment.
    EXPECT_EQ(out, std::string("\tRTN\t\t\t\t; ") + c.markup + "\n") << c.comment;
  }
}

TEST(PagePrinter, LabelLineDefinesTheLabelAndThePictureFollowsIt) {
  Fixture f;
  LineRecord line = instruction("JP", "LOOP", {0x4010, 0, ReferenceUse::jump, true});
  line.label = "A<&B";
  line.labelComment = "from 4010h";
  std::size_t usesAt = 0;
  const std::string out = f.print(line, SourceMode::plain, "<img>", &usesAt);
  const std::string labelLine =
      "<dfn id=\"L:A&lt;&amp;B\">A&lt;&amp;B</dfn>:\t\t\t\t\t; from <a href=#a\x01"
      "4010>4010h</a>";
  // The label line ends without its newline, so a caller can splice the picture in at usesAt:
  // "\n", then "<img>", then the instruction.
  EXPECT_EQ(out.substr(0, usesAt), labelLine);
  EXPECT_EQ(out.substr(usesAt), "\n<img>\tJP\t<a href=#L:LOOP>LOOP</a>\n");

  line.label = {};
  EXPECT_EQ(f.print(line, SourceMode::plain, {}, &usesAt).find("dfn"), std::string::npos);
  EXPECT_EQ(usesAt, PagePrinter::npos);
}

/// A record of random texts, targets and art in every layout.
LineRecord randomLine(std::mt19937 &engine) {
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  const auto pick = [&](std::initializer_list<const char *> texts) {
    return std::string_view(texts.begin()[random() % texts.size()]);
  };
  LineRecord line;
  // Addresses reach 0x1FF past the start and targets span 0x3F00 to 0x41FF, so both sides of each
  // image boundary are exercised.
  line.address = imageStart + random() % 0x200;
  line.length = random() % 5;
  line.code = {0x37, 0x26, 0x3C, 0x10};
  line.kind = static_cast<LineKind>(random() % 3);
  if (random() % 2 != 0) line.label = pick({"LOOP", "A<&B", "X", "LONG_LABEL_NAME_HERE"});
  if (!line.label.empty() && random() % 2 != 0)
    line.labelComment = random() % 2 != 0 ? "at 4010h & more" : "<b>";
  line.mnemonic = pick({"JP", "DB", "LIDP", "INCBIN", "CPIA"});
  const std::size_t operands = random() % 4;
  for (std::size_t i = 0; i < operands; ++i) {
    line.operand[i] = pick({"LOOP", "TBL+4*2+1", "$4030", "$12,", "\"A<B&\"", "$5000"});
    if (random() % 2 != 0)
      line.target[i] = {static_cast<std::uint32_t>(0x3F00 + random() % 0x300),
                        random() % 2 != 0 ? OperandTarget::noLabel
                                          : static_cast<std::uint32_t>(random() % 4),
                        static_cast<ReferenceUse>(random() % 5), true};
  }
  if (random() % 2 != 0) line.comment = pick({"DP=402Ch", "$40FF <&>", "IF A=12 JUMP LOOP"});
  return line;
}

TEST(PagePrinter, ShowsTheListingsTextAndItsPartsAreTheRecordsFields) {
  Fixture f;
  std::mt19937 random(26);
  const std::vector<std::string> art{"#..#", "####"};
  // Every seventh record gets art, and the mode cycles through three values while the second
  // layout flag alternates.
  for (int n = 0; n < 3000; ++n) {
    LineRecord line = randomLine(random);
    if (n % 7 == 0) line.art = art;
    const LineLayout layout{static_cast<SourceMode>(n % 3), n % 2 == 0, false};
    const std::string text = plainText(line, layout);
    std::string out;
    f.printer.print(line, layout, {}, out);
    ASSERT_EQ(shownText(out), text) << n;

    // printedSizeBound sizes the buffer, and printLine returns a pointer one past the last byte it
    // wrote.
    std::string room(printedSizeBound(line), '\0');
    PrintedParts parts;
    const char *end = printLine(line, layout, room.data(), &parts);
    ASSERT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), text);
    const auto part = [&](const PrintedParts::Part &p) {
      return text.substr(p.begin, p.end - p.begin);
    };
    EXPECT_EQ(part(parts.labelName), line.label) << n;
    if (!line.label.empty()) {
      EXPECT_EQ(part(parts.labelComment), line.labelComment) << n;
    }
    EXPECT_EQ(part(parts.comment), line.comment) << n;
    for (std::size_t i = 0; i < line.operand.size(); ++i) {
      // For image lines the first operand is written inside the mnemonic, so its part is expected
      // to be empty.
      const bool joined = i == 0 && line.kind == LineKind::image; // "INCBIN(name)"
      EXPECT_EQ(part(parts.operand[i]), joined ? "" : line.operand[i]) << n << " field " << i;
    }
  }
}

} // namespace

// Checks appendEscaped against a reference escaper over random texts of up to 39 bytes. About one
// byte in four is any value from 0 to 255, the rest lower-case letters.
TEST(PagePrinter, EscapingGivesEachCharacterItsEntityWhereverItStands) {
  // Every byte value, at every place in texts of generated bytes, against one character at a
  // time: markup characters, controls and DEL become entities, "\"" only in attributes.
  const auto plain = [](std::string_view text, bool attribute) {
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else if (c == '"')
        out += attribute ? "&quot;" : "\"";
      else if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F)
        out += "&#183;";
      else
        out += c;
    }
    return out;
  };
  std::mt19937 random(61860);
  for (int round = 0; round < 4000; ++round) {
    std::string text(random() % 40, '\0');
    for (char &c : text)
      c = static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26);
    for (const bool attribute : {false, true}) {
      // Starting from "kept" checks that appendEscaped adds to what out already holds rather than
      // replacing it.
      std::string out = "kept";
      appendEscaped(out, text, attribute);
      ASSERT_EQ(out, "kept" + plain(text, attribute)) << round;
    }
  }
}
