/*
 * Checks the static opcode table's shape: 137 strictly ascending rows whose lengths and
 * description placeholders follow their operand kind, and descriptions ending in a NUL. Exactly 25
 * first bytes have no row, and indexed lookup agrees with a linear scan. The LP group (0x80–0xBF)
 * and the CAL group (0xE0–0xFF) each fold onto their first byte. Further tests pin selected rows,
 * the 28 cycle texts, and which rows have each flow class and operand role.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/opcode_table.h"

namespace {

// The conversions of a printf format in order ("%02X", "%04X", ...), with "%%" skipped.
std::vector<std::string> placeholders(std::string_view format) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // A "%%" is a literal percent sign, so both characters are passed over without counting a
    // conversion.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < format.size() &&
           std::string_view("-+ #0123456789.").find(format[end]) != std::string_view::npos)
      ++end;
    found.emplace_back(format.substr(i, end - i + 1));
    i = end;
  }
  return found;
}

std::vector<std::string> expectedPlaceholders(OperandKind kind) {
  switch (kind) {
  case OperandKind::immediate8:
  case OperandKind::embedded6:
    return {"%02X"};
  case OperandKind::immediate16:
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward:
  case OperandKind::call13:
    return {"%04X"};
  case OperandKind::caseHeader:
    // A case header holds a one-byte count followed by a two-byte target, in that order.
    return {"%02X", "%04X"};
  case OperandKind::implied:
  case OperandKind::caseTableStart:
  case OperandKind::noRow:
  case OperandKind::caseEntry:
    return {};
  }
  return {};
}

unsigned expectedLength(OperandKind kind) {
  switch (kind) {
  case OperandKind::implied:
  case OperandKind::embedded6:
  case OperandKind::caseTableStart:
    return 1;
  case OperandKind::immediate8:
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward:
  case OperandKind::call13:
    return 2;
  case OperandKind::immediate16:
    return 3;
  case OperandKind::caseHeader:
    return 4;
  case OperandKind::noRow:
  case OperandKind::caseEntry:
    // These kinds carry length 0.
    return 0;
  }
  return 0;
}

const OpcodeEntry *scanFor(std::uint8_t key) {
  // This linear first match is the reference that the indexed findOpcode is checked against.
  for (const OpcodeEntry &row : opcodeTable())
    if (row.opcode == key) return &row;
  return nullptr;
}

} // namespace

TEST(OpcodeTable, RowsAreAscendingAndWellFormed) {
  const auto rows = opcodeTable();
  // The 137 keys are 0x00–0x7F less 19 gaps (109), plus 0x80, plus 0xC0–0xDF less 6 gaps (26),
  // plus 0xE0.
  ASSERT_EQ(rows.size(), 137u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OpcodeEntry &row = rows[i];
    SCOPED_TRACE(row.mnemonic);
    if (i > 0) {
      // Strict order also rules out two rows with the same opcode.
      EXPECT_LT(rows[i - 1].opcode, row.opcode);
    }
    EXPECT_EQ(row.length, expectedLength(row.kind));
    // 28 is the number of entries that cycleText has.
    EXPECT_LT(row.cycleIndex, 28);
    EXPECT_GE(row.mnemonic.size(), 2u);
    EXPECT_LE(row.mnemonic.size(), 5u);
    EXPECT_LE(row.description.size(), 39u);
    EXPECT_EQ(placeholders(row.description), expectedPlaceholders(row.kind));
    // Descriptions are used as C formats, so they must end where the view ends.
    EXPECT_EQ(row.description.data()[row.description.size()], '\0');
  }
}

TEST(OpcodeTable, ExactlyTheListedOpcodesHaveNoRow) {
  const std::set<int> missing = {0x16, 0x17, 0x2E, 0x33, 0x36, 0x3C, 0x3D, 0x3E, 0x3F,
                                 0x5C, 0x5E, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x73, 0x76,
                                 0x77, 0xCD, 0xCF, 0xD3, 0xD9, 0xDC, 0xDE};
  for (int byte = 0; byte < 256; ++byte) {
    // Every byte is folded first, so the LP and CAL group members check their group's row.
    const auto key = foldOpcode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(findOpcode(key) == nullptr, missing.count(byte) == 1) << std::hex << byte;
    // opcodeOfFirstByte must give the same result as folding and then looking up.
    EXPECT_EQ(opcodeOfFirstByte(static_cast<std::uint8_t>(byte)), findOpcode(key)) << byte;
  }
}

TEST(OpcodeTable, IndexedLookupGivesTheFirstMatchOfAScan) {
  for (int key = 0; key < 256; ++key)
    EXPECT_EQ(findOpcode(static_cast<std::uint8_t>(key)), scanFor(static_cast<std::uint8_t>(key)))
        << std::hex << key;
}

TEST(OpcodeTable, FoldsTheLpAndCalGroups) {
  struct Case {
    std::uint8_t byte;
    std::uint8_t key;
  };
  constexpr Case cases[] = {{0x7F, 0x7F}, {0x80, 0x80}, {0xA7, 0x80}, {0xBF, 0x80}, {0xC0, 0xC0},
                            {0xDF, 0xDF}, {0xE0, 0xE0}, {0xFD, 0xE0}, {0xFF, 0xE0}};
  for (const Case &c : cases)
    EXPECT_EQ(foldOpcode(c.byte), c.key) << std::hex << int{c.byte};
  // A group member that is not folded has no row of its own.
  EXPECT_EQ(findOpcode(0xA7), nullptr);
  EXPECT_EQ(findOpcode(0xFD), nullptr);
}

TEST(OpcodeTable, SelectedRows) {
  struct Case {
    std::uint8_t key;
    unsigned length;
    OperandKind kind;
    unsigned cycleIndex;
    std::string_view mnemonic;
    std::string_view description;
  };
  const Case cases[] = {
      {0x00, 2, OperandKind::immediate8, 4, "LII", "I=%02Xh"},
      {0x1D, 1, OperandKind::implied, 13, "SLW", "[P,P+1] SHIFT LEFT (4bit)  I+1 bytes"},
      {0x2C, 2, OperandKind::relativeForward, 7, "JRP", "JUMP $%04X"},
      {0x2F, 2, OperandKind::relativeBackward, 26, "LOOP", "(R)<-(R)-1:IF C=0 JUMP $%04X"},
      {0x35, 1, OperandKind::implied, 27, "MVWP", "Reads internal ROM.(DATA)"},
      {0x69, 1, OperandKind::caseTableStart, 2, "CASE2", "ON A GOTO..."},
      {0x7A, 4, OperandKind::caseHeader, 9, "CASE1", "K=%02Xh, PUSH %04Xh"},
      {0x7B, 1, OperandKind::implied, 0, "HALT", "Stops the CPU"},
      {0x80, 1, OperandKind::embedded6, 2, "LP", "P=%02Xh"},
      {0xD7, 2, OperandKind::immediate8, 6, "CPID", "C,Z=(DP)-%02Xh"},
      {0xD8, 1, OperandKind::implied, 2, "LEAVE", "(R)=0"},
      {0xE0, 2, OperandKind::call13, 7, "CAL", "CALL $%04X"},
  };
  for (const Case &c : cases) {
    const OpcodeEntry *row = findOpcode(c.key);
    ASSERT_NE(row, nullptr) << c.mnemonic;
    EXPECT_EQ(row->opcode, c.key);
    EXPECT_EQ(row->length, c.length) << c.mnemonic;
    EXPECT_EQ(row->kind, c.kind) << c.mnemonic;
    EXPECT_EQ(row->cycleIndex, c.cycleIndex) << c.mnemonic;
    EXPECT_EQ(row->mnemonic, c.mnemonic);
    EXPECT_EQ(row->description, c.description) << c.mnemonic;
  }
  // The only 4-byte instruction.
  for (const OpcodeEntry &row : opcodeTable())
    EXPECT_EQ(row.length == 4, row.opcode == 0x7A) << row.mnemonic;
}

TEST(OpcodeTable, CycleTexts) {
  const std::string_view texts[] = {"",      "1",     "2",     "3",     "4",     "5",     "6",
                                    "7",     "8",     "9",     "10",    "1+4xI", "4+3xI", "5+I",
                                    "5+2xI", "5+2xJ", "5+4xI", "5+4xJ", "12",    "6+n",   "6+3xI",
                                    "6+3xJ", "7+3xI", "7",     "7+6xI", "7+6xJ", "10",    "11+4xI"};
  // Indices 0–27 each have a text, and the out-of-range indices 28 and 0xFFFFFFFF both give an
  // empty string.
  for (std::uint32_t i = 0; i < 28; ++i)
    EXPECT_EQ(cycleText(i), texts[i]) << i;
  EXPECT_EQ(cycleText(28), "");
  EXPECT_EQ(cycleText(0xFFFFFFFFu), "");
}

TEST(OpcodeTable, FlowAndRoleColumnsNameExactlyTheseRows) {
  // Every row not listed goes on with the next instruction.
  struct Case {
    FlowClass flow;
    std::vector<std::uint8_t> opcodes;
  };
  const Case cases[] = {
      {FlowClass::jump, {0x2C, 0x2D, 0x79}},
      {FlowClass::branch,
       {0x28, 0x29, 0x2A, 0x2B, 0x2F, 0x38, 0x39, 0x3A, 0x3B, 0x7C, 0x7D, 0x7E, 0x7F}},
      {FlowClass::call, {0x78, 0xE0}},
      {FlowClass::ret, {0x37}},
      {FlowClass::table, {0x69, 0x7A}},
  };
  for (const OpcodeEntry &row : opcodeTable()) {
    // A row in no list must have flow none.
    FlowClass want = FlowClass::none;
    for (const Case &c : cases) {
      if (std::find(c.opcodes.begin(), c.opcodes.end(), row.opcode) != c.opcodes.end())
        want = c.flow;
    }
    EXPECT_EQ(row.flow, want) << row.mnemonic;
    // Register numbers are the operands of LP, LIP and LIQ; every target is an address.
    const bool registerNumber = row.opcode == 0x80 || row.opcode == 0x12 || row.opcode == 0x13;
    EXPECT_EQ(row.role == OperandRole::registerNumber, registerNumber) << row.mnemonic;
    // Rows that transfer control take an address operand. RTN and CASE2 (0x69) are left out
    // because they take no operand.
    if (want != FlowClass::none && want != FlowClass::ret && row.opcode != 0x69) {
      EXPECT_EQ(row.role, OperandRole::address) << row.mnemonic;
    }
  }
  // LIDP's role is address even though its flow is none.
  EXPECT_EQ(findOpcode(0x10)->role, OperandRole::address); // LIDP
  EXPECT_EQ(findOpcode(0x11)->effect, RegisterEffect::loadsDPLow);
}
