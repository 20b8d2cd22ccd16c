// The instruction reference of the assembler's manual page, made from the opcode table so that
// the page cannot drift from the instructions the assembler knows.
//
//   sc61860_manref                 prints the reference (roff, with tbl) on standard output
//   sc61860_manref --check PAGE    exit status 1 when the text between PAGE's markers differs
//   sc61860_manref --update PAGE   puts the reference between PAGE's markers
//
// "make manref" runs the update on man/sc61860as.1; a ctest test runs the check.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cpu/opcode_table.h"

namespace {

constexpr std::string_view beginMarker = ".\\\" BEGIN GENERATED OPCODE REFERENCE";
constexpr std::string_view endMarker = ".\\\" END GENERATED OPCODE REFERENCE";
/// The first line of a page that man must pass through tbl.
constexpr std::string_view tblLine = "'\\\" t";
/// The column separator of the tables; no text of the table may hold it.
constexpr char cellSeparator = '@';

// Marks around an operand name in a description, until roff turns them into italics.
constexpr char italicOn = '\x01';
constexpr char italicOff = '\x02';

/// Text for roff: backslashes and minus signs escaped, a leading dot or quote kept from reading
/// as a request, the italic marks made font changes.
std::string roff(std::string_view text) {
  std::string out;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == italicOn) {
      out += "\\fI";
    } else if (c == italicOff) {
      out += "\\fP";
    } else {
      out += c;
    }
  }
  return out;
}

std::string italic(std::string_view text) {
  return "\\fI" + std::string(text) + "\\fP";
}

std::string hexByte(unsigned value) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return {digits[value >> 4 & 0xF], digits[value & 0xF]};
}

/// The names of the operands as the reference writes them, in the order of the source.
std::vector<std::string_view> operandNames(const OpcodeEntry &row) {
  switch (row.kind) {
  case OperandKind::immediate8:
    return {row.role == OperandRole::registerNumber ? "r" : "n"};
  case OperandKind::immediate16:
  case OperandKind::call13:
    return {"addr"};
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward:
    return {"target"};
  case OperandKind::embedded6:
    return {"r"};
  case OperandKind::caseHeader:
    return {"n", "addr"};
  case OperandKind::noRow:
  case OperandKind::implied:
  case OperandKind::caseTableStart:
  case OperandKind::caseEntry:
    break;
  }
  return {};
}

std::string operandColumn(const OpcodeEntry &row) {
  std::string out;
  for (const std::string_view name : operandNames(row)) {
    if (!out.empty()) out += ",";
    out += italic(name);
  }
  return out;
}

/// The bytes an instruction assembles to: the opcode in hex, then its operand bytes by name.
std::string codeColumn(const OpcodeEntry &row) {
  const std::string opcode = hexByte(row.opcode);
  switch (row.kind) {
  case OperandKind::immediate8:
    return opcode + " " + italic(operandNames(row)[0]);
  case OperandKind::immediate16:
    return opcode + " " + italic("hi") + " " + italic("lo");
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward:
    return opcode + " " + italic("d");
  case OperandKind::embedded6:
    return opcode + "+" + italic("r");
  case OperandKind::call13:
    return opcode + "+" + italic("hi") + " " + italic("lo");
  case OperandKind::caseHeader:
    return opcode + " " + italic("n") + " " + italic("hi") + " " + italic("lo");
  case OperandKind::noRow:
  case OperandKind::implied:
  case OperandKind::caseTableStart:
  case OperandKind::caseEntry:
    break;
  }
  return opcode;
}

/// The description of the row with each printf placeholder ("%02Xh", "$%04X") replaced by the
/// name of its operand between italic marks.
std::string effectText(const OpcodeEntry &row) {
  const std::vector<std::string_view> names = operandNames(row);
  const std::string_view text = row.description;
  std::string out;
  std::size_t operand = 0;
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t end = i + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
      ++end;
    if (end == text.size() || text[end] != 'X') continue;
    ++end;
    if (end < text.size() && text[end] == 'h') ++end;
    std::size_t plainTo = i;
    if (plainTo > plainFrom && text[plainTo - 1] == '$') --plainTo;
    out += text.substr(plainFrom, plainTo - plainFrom);
    out += italicOn;
    out += operand < names.size() ? names[operand] : "?";
    out += italicOff;
    ++operand;
    plainFrom = end;
    i = end - 1;
  }
  out += text.substr(plainFrom);
  return out;
}

/// The columns before the effect take about 52 of the 73 that man gives a page 80 wide; longer
/// effects go on on further rows, so that the table needs no text blocks (which tbl fills and
/// man's continuous page makes it warn about).
constexpr std::size_t effectWidth = 21;

std::size_t visibleLength(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return c != italicOn && c != italicOff; }));
}

/// The text cut at blanks into lines of at most width visible characters (a longer word stands
/// alone on its line).
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t blank = text.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && visibleLength(line) + 1 + visibleLength(word) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

constexpr std::string_view conditionalMark = "\\(dg";

std::string cyclesColumn(const OpcodeEntry &row) {
  const std::string_view text = cycleText(row.cycleIndex);
  std::string out = text.empty() ? "\\(em" : roff(text);
  if (row.flow == FlowClass::branch) out += conditionalMark;
  return out;
}

/// The mnemonics of the rows that pass the test, in the order given, each in bold.
template <typename Test>
std::string mnemonicsWhere(const std::vector<const OpcodeEntry *> &rows, Test test) {
  std::vector<std::string_view> names;
  for (const OpcodeEntry *row : rows)
    if (test(*row)) names.push_back(row->mnemonic);
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += "\\fB" + std::string(names[i]) + "\\fP";
  }
  return out;
}

bool usesOperand(const std::vector<const OpcodeEntry *> &rows, std::string_view name) {
  return std::any_of(rows.begin(), rows.end(), [&](const OpcodeEntry *row) {
    const std::vector<std::string_view> names = operandNames(*row);
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

bool cyclesHold(const OpcodeEntry &row, char letter) {
  return cycleText(row.cycleIndex).find(letter) != std::string_view::npos;
}

/// The operand and cycle notation, for the forms the table has.
void writeLegend(std::ostream &out, const std::vector<const OpcodeEntry *> &rows) {
  out << ".PP\n"
         "The operands, written as expressions:\n";
  if (usesOperand(rows, "n"))
    out << ".TP\n.I n\n"
           "A byte, 0 to $FF.\n";
  if (usesOperand(rows, "r"))
    out << ".TP\n.I r\n"
           "An internal RAM register: 0 to $FF, except for "
        << mnemonicsWhere(rows,
                          [](const OpcodeEntry &row) { return row.kind == OperandKind::embedded6; })
        << ", whose one byte holds 0 to $3F in its low six bits.\n";
  if (usesOperand(rows, "addr"))
    out << ".TP\n.I addr\n"
           "An address, 0 to $FFFF, assembled as its high byte\n.I hi\nand its low byte\n"
           ".IR lo ;\nfor "
        << mnemonicsWhere(rows,
                          [](const OpcodeEntry &row) { return row.kind == OperandKind::call13; })
        << " 0 to $1FFF, whose high five bits go into the opcode byte.\n";
  if (usesOperand(rows, "target"))
    out << ".TP\n.I target\n"
           "The address to jump to.\n"
           "The byte\n.I d\nis its distance from the operand byte, 0 to 255: forward for "
        << mnemonicsWhere(
               rows,
               [](const OpcodeEntry &row) { return row.kind == OperandKind::relativeForward; })
        << "\n(\\fItarget\\fP = address + 1 + \\fId\\fP),\nback for "
        << mnemonicsWhere(
               rows,
               [](const OpcodeEntry &row) { return row.kind == OperandKind::relativeBackward; })
        << "\n(\\fItarget\\fP = address + 1 \\- \\fId\\fP).\n";
  out << ".PP\n"
         "The cycles are clock cycles, as the disassembler's listing shows them";
  const auto repeats = [&](char letter) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const OpcodeEntry *row) { return cyclesHold(*row, letter); });
  };
  if (repeats('I') || repeats('J'))
    out << ";\nin an instruction that works on a block\n.B I\nor\n.B J\nstands for the value of "
           "that register when it starts\n(the block is\n.BR I +1\nor\n.BR J +1\nbytes long) and\n"
           ".B x\nmultiplies";
  if (repeats('n'))
    out << ";\n.B n\nstands for the operand of "
        << mnemonicsWhere(rows, [](const OpcodeEntry &row) { return cyclesHold(row, 'n'); });
  out << ".\n";
  const std::string conditional =
      mnemonicsWhere(rows, [](const OpcodeEntry &row) { return row.flow == FlowClass::branch; });
  if (!conditional.empty())
    out << "The table holds one figure for each conditional jump, marked\n"
        << conditionalMark
        << ",\nwhich does not tell a jump taken from one not taken: " << conditional << ".\n";
  const std::string unknown = mnemonicsWhere(
      rows, [](const OpcodeEntry &row) { return cycleText(row.cycleIndex).empty(); });
  if (!unknown.empty()) out << "It has no figure for " << unknown << " (\\(em).\n";
}

std::string cell(std::string text) {
  if (text.find(cellSeparator) != std::string::npos)
    throw std::runtime_error("a table text holds the column separator: " + text);
  return text;
}

/// The reference: the notation, then a row per mnemonic in alphabetical order.
std::string reference() {
  std::vector<const OpcodeEntry *> rows;
  for (const OpcodeEntry &row : opcodeTable())
    rows.push_back(&row);
  std::sort(rows.begin(), rows.end(),
            [](const OpcodeEntry *a, const OpcodeEntry *b) { return a->mnemonic < b->mnemonic; });
  std::ostringstream out;
  writeLegend(out, rows);
  out << ".PP\n"
         ".TS\n"
         "tab("
      << cellSeparator
      << ") nokeep;\n"
         "lb2 lb2 lb2 lb2 lb2 lb\n"
         "lb2 l2 l2 c2 l2 l.\n"
         "Mnemonic@Operand@Code@Bytes@Cycles@Effect\n"
         "_\n";
  for (const OpcodeEntry *row : rows) {
    const std::vector<std::string> effect = wrapped(effectText(*row), effectWidth);
    out << cell(std::string(row->mnemonic)) << cellSeparator << cell(operandColumn(*row))
        << cellSeparator << cell(codeColumn(*row)) << cellSeparator << unsigned{row->length}
        << cellSeparator << cell(cyclesColumn(*row)) << cellSeparator << cell(roff(effect[0]))
        << "\n";
    for (std::size_t i = 1; i < effect.size(); ++i)
      out << std::string(5, cellSeparator) << cell(roff(effect[i])) << "\n";
  }
  out << ".TE\n";
  return out.str();
}

std::optional<std::string> readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Marked {
  std::size_t from = 0; ///< where the generated text starts: after the begin marker's line
  std::size_t to = 0;   ///< where it ends: at the end marker's line
};

std::optional<Marked> markedPart(const std::string &page) {
  const auto lineAt = [&](std::string_view marker, std::size_t from) -> std::size_t {
    for (std::size_t at = page.find(marker, from); at != std::string::npos;
         at = page.find(marker, at + 1)) {
      const std::size_t end = at + marker.size();
      if ((at == 0 || page[at - 1] == '\n') && (end == page.size() || page[end] == '\n')) return at;
    }
    return std::string::npos;
  };
  const std::size_t begin = lineAt(beginMarker, 0);
  if (begin == std::string::npos) return std::nullopt;
  const std::size_t from = page.find('\n', begin);
  if (from == std::string::npos) return std::nullopt;
  const std::size_t to = lineAt(endMarker, from + 1);
  if (to == std::string::npos) return std::nullopt;
  return Marked{from + 1, to};
}

int usage() {
  std::cerr << "usage: sc61860_manref [--check PAGE | --update PAGE]\n";
  return 2;
}

int checkOrUpdate(const std::filesystem::path &path, bool update) {
  const std::optional<std::string> page = readFile(path);
  if (!page) {
    std::cerr << path.string() << ": cannot be read\n";
    return 2;
  }
  const std::optional<Marked> marked = markedPart(*page);
  if (!marked) {
    std::cerr << path.string() << ": no lines \"" << beginMarker << "\" and \"" << endMarker
              << "\" to put the reference between\n";
    return 2;
  }
  if (!page->starts_with(std::string(tblLine) + "\n")) {
    std::cerr << path.string() << ": the first line must be " << tblLine
              << ", so that man passes the reference's table through tbl\n";
    return 1;
  }
  const std::string generated = reference();
  const std::string_view current =
      std::string_view(*page).substr(marked->from, marked->to - marked->from);
  if (current == generated) return 0;
  if (!update) {
    std::cerr << path.string()
              << ": the instruction reference differs from the opcode table; run \"make manref\" "
                 "to bring it up to date\n";
    return 1;
  }
  const std::string updated = page->substr(0, marked->from) + generated + page->substr(marked->to);
  const std::filesystem::path temporary = path.string() + ".manref.tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << updated;
    if (!out.flush()) {
      std::cerr << temporary.string() << ": cannot be written\n";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return 2;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::cerr << path.string() << ": " << error.message() << "\n";
    std::filesystem::remove(temporary, error);
    return 2;
  }
  std::cout << path.string() << ": instruction reference updated\n";
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.empty()) {
      std::cout << reference();
      return std::cout.flush() ? 0 : 2;
    }
    if (args.size() == 2 && (args[0] == "--check" || args[0] == "--update"))
      return checkOrUpdate(std::filesystem::path(args[1]), args[0] == "--update");
  } catch (const std::exception &problem) {
    std::cerr << "sc61860_manref: " << problem.what() << "\n";
    return 2;
  }
  return usage();
}
