/*
 * Round-trip tests between decodeInstruction and encodeInstruction. Every first byte with random
 * operand bytes is decoded and re-encoded to its own bytes. Every opcode row is encoded with
 * operands drawn over its range and decoded back to the same row and operands. A case table is
 * walked with one CaseTableState shared across decodes, and fixed tables pin decoded values,
 * targets and the statuses of refused encodings.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "cpu/instruction.h"

namespace {

std::span<const std::uint32_t> operandsOf(const Instruction &ins) {
  // Only the first operandCount slots are viewed, so unused slots of the fixed array never enter a
  // comparison.
  return std::span<const std::uint32_t>(ins.operands.data(), ins.operandCount);
}

// Addresses where relative targets wrap or reach the 16-bit and 32-bit edges.
constexpr std::uint32_t addresses[] = {0x0000,  0x0001,     0x4000,    0xFFFF,
                                       0x10000, 0xFFFFFFFE, 0xFFFFFFFF};

} // namespace

TEST(Instruction, EncodingEveryDecodedFirstByteGivesBackItsBytes) {
  // A fixed seed keeps every run on the same bytes, so a failing trace can be repeated.
  std::mt19937 random(61860);
  for (int first = 0; first < 256; ++first) {
    for (int trial = 0; trial < 40; ++trial) {
      // Only byte 0 is set here; the rest start at zero and are filled just below.
      std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(first)};
      for (std::size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random());
      // The edges of each operand byte as well as random ones.
      if (trial < 2) bytes[1] = trial == 0 ? 0x00 : 0xFF;
      const std::uint32_t address =
          addresses[static_cast<std::size_t>(trial) % std::size(addresses)];
      // A fresh table per decode keeps a CASE byte from one trial from making the next trial
      // decode as a table entry.
      CaseTableState table;
      const Instruction ins = decodeInstruction(bytes, address, table);
      SCOPED_TRACE(testing::Message()
                   << std::hex << first << " " << +bytes[1] << " at " << address);
      const EncodedInstruction encoded = encodeInstruction(ins.mnemonic, operandsOf(ins), address);
      ASSERT_EQ(encoded.status, EncodeStatus::ok);
      ASSERT_EQ(encoded.length, ins.length);
      // Only the decoded length is compared, because bytes past the instruction were random
      // filler.
      for (std::size_t i = 0; i < ins.length; ++i)
        EXPECT_EQ(encoded.bytes[i], bytes[i]) << i;
    }
  }
}

TEST(Instruction, DecodingEveryEncodableOperandGivesBackTheOperands) {
  // Every row with operand values drawn over its whole range, at addresses near the edges.
  std::mt19937 random(12);
  const auto draw = [&](std::uint32_t limit) {
    // A value in [0, limit), used as the whole range of each operand kind.
    return static_cast<std::uint32_t>(random() % limit);
  };
  for (const OpcodeEntry &row : opcodeTable()) {
    for (int trial = 0; trial < 200; ++trial) {
      const std::uint32_t address =
          addresses[static_cast<std::size_t>(trial) % std::size(addresses)];
      std::vector<std::uint32_t> operands;
      switch (row.kind) {
      case OperandKind::implied:
      case OperandKind::caseTableStart:
      case OperandKind::noRow:
      case OperandKind::caseEntry:
        // These kinds take no operand, so the vector stays empty and the encoder must accept zero
        // operands.
        break;
      case OperandKind::immediate8:
        operands = {draw(0x100)};
        break;
      case OperandKind::immediate16:
        operands = {draw(0x10000)};
        break;
      case OperandKind::relativeForward:
        // A forward target is address + 1 + d with d up to 255. At 0xFFFFFFFF the unsigned sum
        // wraps, so d = 0xFF gives 0xFF.
        operands = {address + 1 + draw(0x100)};
        break;
      case OperandKind::relativeBackward:
        // A backward target is address + 1 − d; at 0x4000, d = 5 gives 0x3FFC, and at 0x0002 it
        // wraps below zero to 0xFFFFFFFE.
        operands = {address + 1 - draw(0x100)};
        break;
      case OperandKind::embedded6:
        operands = {draw(0x40)};
        break;
      case OperandKind::call13:
        operands = {draw(0x2000)};
        break;
      case OperandKind::caseHeader:
        operands = {draw(0x100), draw(0x10000)};
        break;
      }
      SCOPED_TRACE(testing::Message() << row.mnemonic << " at " << std::hex << address);
      const EncodedInstruction encoded = encodeInstruction(row.mnemonic, operands, address);
      ASSERT_EQ(encoded.status, EncodeStatus::ok);
      CaseTableState table;
      const Instruction ins =
          decodeInstruction(std::span(encoded.bytes.data(), encoded.length), address, table);
      // The pointer must be the same table row, which is stricter than matching the mnemonic.
      EXPECT_EQ(ins.row, &row);
      EXPECT_EQ(ins.length, encoded.length);
      EXPECT_EQ(std::vector<std::uint32_t>(operandsOf(ins).begin(), operandsOf(ins).end()),
                operands);
    }
  }
}

TEST(Instruction, CaseTableEntriesRoundTripAndCloseTheTable) {
  // CASE1 with two cases, CASE2, two "DL value, target" entries, then the "DW target" default.
  const std::vector<std::uint8_t> bytes = {0x7A, 0x02, 0x40, 0x10, 0x69, 0x01, 0x40,
                                           0x20, 0x02, 0x40, 0x30, 0x40, 0x40, 0x37};
  const std::string_view mnemonics[] = {"CASE1", "CASE2", "DL", "DL", "DW", "RTN"};
  // A single table is shared by every decode in the loop. The DL and DW bytes decode as entries
  // only because the CASE1 before them set the count, and 0x37 decodes as RTN again once the
  // default closes the table.
  CaseTableState table;
  std::size_t offset = 0;
  for (const std::string_view expected : mnemonics) {
    SCOPED_TRACE(expected);
    // Each address follows the stream position, so the encoded jump fields match the bytes already
    // there.
    const auto address = static_cast<std::uint32_t>(0x4000 + offset);
    const Instruction ins = decodeInstruction(std::span(bytes).subspan(offset), address, table);
    EXPECT_EQ(ins.mnemonic, expected);
    const EncodedInstruction encoded = encodeInstruction(ins.mnemonic, operandsOf(ins), address);
    ASSERT_EQ(encoded.status, EncodeStatus::ok);
    ASSERT_EQ(encoded.length, ins.length);
    for (std::size_t i = 0; i < ins.length; ++i)
      EXPECT_EQ(encoded.bytes[i], bytes[offset + i]);
    offset += ins.length;
  }
  // The six lengths 4 + 1 + 3 + 3 + 2 + 1 add up to all 14 bytes, with nothing left undecoded.
  EXPECT_EQ(offset, bytes.size());
  EXPECT_EQ(table.caseCount, 0);
  EXPECT_EQ(table.caseRemaining, 0);
}

TEST(Instruction, DecodedValuesAndTargets) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t address;
    std::string_view mnemonic;
    std::uint8_t length;
    std::vector<std::uint32_t> operands;
    bool hasTarget;
  };
  // Worked targets: JRP 05 at 0x4000 gives 0x4001 + 5 = 0x4006. LP A7 keeps the low six bits,
  // 0x27. CAL FD 20 joins FD's low five bits (0x1D) with 0x20 to give 0x1D20. Byte 0x16 has no
  // opcode row, so it decodes as a one-byte DB.
  const Case cases[] = {
      {{0x10, 0x12, 0x34}, 0x4000, "LIDP", 3, {0x1234}, false},
      {{0x78, 0x12, 0x34}, 0x4000, "CALL", 3, {0x1234}, true},
      {{0x2C, 0x05}, 0x4000, "JRP", 2, {0x4006}, true},
      {{0x2D, 0x05}, 0x4000, "JRM", 2, {0x3FFC}, true},
      {{0x2D, 0x05}, 0x0002, "JRM", 2, {0xFFFFFFFE}, true},
      {{0x2C, 0xFF}, 0xFFFFFFFF, "JRP", 2, {0x000000FF}, true},
      {{0xA7}, 0x4000, "LP", 1, {0x27}, false},
      {{0xFD, 0x20}, 0x4000, "CAL", 2, {0x1D20}, true},
      {{0x7A, 0x03, 0x12, 0x34}, 0x4000, "CASE1", 4, {0x03, 0x1234}, true},
      {{0x16}, 0x4000, "DB", 1, {0x16}, false},
      // Bytes past the span read as FF.
      {{0x78}, 0x4000, "CALL", 3, {0xFFFF}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mnemonic << " at " << std::hex << c.address);
    CaseTableState table;
    const Instruction ins = decodeInstruction(c.bytes, c.address, table);
    EXPECT_EQ(ins.mnemonic, c.mnemonic);
    EXPECT_EQ(ins.length, c.length);
    EXPECT_EQ(std::vector<std::uint32_t>(operandsOf(ins).begin(), operandsOf(ins).end()),
              c.operands);
    EXPECT_EQ(ins.hasTarget, c.hasTarget);
  }
}

TEST(Instruction, EncodingRefusesWhatNoBytesCanSay) {
  struct Case {
    std::string_view mnemonic;
    std::vector<std::uint32_t> operands;
    std::uint32_t address;
    EncodeStatus status;
  };
  // Reach limits from 0x4000: a forward target may be 0x4001 through 0x4100, and a backward one
  // may go no lower than 0x4001 − 0xFF = 0x3F02, so 0x3F00 is refused.
  const Case cases[] = {
      {"NOSUCH", {}, 0, EncodeStatus::unknownMnemonic},
      {"", {}, 0, EncodeStatus::unknownMnemonic},
      {"RTN", {1}, 0, EncodeStatus::wrongOperandCount},
      {"LIA", {}, 0, EncodeStatus::wrongOperandCount},
      {"CASE1", {1}, 0, EncodeStatus::wrongOperandCount},
      {"DL", {1}, 0, EncodeStatus::wrongOperandCount},
      {"LIA", {0x100}, 0, EncodeStatus::valueOutOfRange},
      {"JP", {0x10000}, 0, EncodeStatus::valueOutOfRange},
      {"LP", {0x40}, 0, EncodeStatus::valueOutOfRange},
      {"CAL", {0x2000}, 0, EncodeStatus::valueOutOfRange},
      {"JRP", {0x4101}, 0x4000, EncodeStatus::valueOutOfRange}, // one past the reach
      {"JRP", {0x4000}, 0x4000, EncodeStatus::valueOutOfRange}, // forward jumps go forward
      {"JRM", {0x3F00}, 0x4000, EncodeStatus::valueOutOfRange},
      {"CASE1", {0x100, 0}, 0, EncodeStatus::valueOutOfRange},
      {"DB", {0x100}, 0, EncodeStatus::valueOutOfRange},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mnemonic);
    EXPECT_EQ(encodeInstruction(c.mnemonic, c.operands, c.address).status, c.status);
  }
}

TEST(Instruction, MnemonicsMatchInAnyLetterCase) {
  const std::uint32_t target = 0x4010;
  // The mnemonic is in mixed case. The offset byte is 0x4010 − (0x4000 + 1) = 0x0F.
  const EncodedInstruction encoded = encodeInstruction("jrnzP", std::span(&target, 1), 0x4000);
  ASSERT_EQ(encoded.status, EncodeStatus::ok);
  EXPECT_EQ(encoded.length, 2);
  EXPECT_EQ(encoded.bytes[0], 0x28);
  EXPECT_EQ(encoded.bytes[1], 0x0F);
}
