/*
 * Checks decodeStep, which decodes one instruction or data stretch at the current position into
 * the run's LineRecord and moves the position forward. Analysis passes (outputPass false) create
 * automatic labels for jump, call and data targets. Output passes only look labels up, put them
 * into operands and mark them used. Tracking of A, B and DP names data addresses, CASE1/CASE2
 * state decodes jump tables, and detectData and declared areas turn bytes into data steps. The
 * helpers position a run at its image start and drive one pass the way the pass driver does,
 * keeping each step's line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/decoder.h"
#include "disasm_rig.h"
#include "platform/format.h"
#include "test_support.h"

namespace {

// An image at start, labels enabled, positioned at the first byte.
void setUp(DisasmRun &run, std::uint32_t start, std::string_view bytes) {
  loadImage(run, start, hexBytes(bytes));
  // Resets the pass state to its defaults and enables automatic labels; only currentAddress is set
  // here, and moveTo keeps the offset in step with it.
  run.pass = RigPass{};
  run.pass.autoLabelsEnabled = true;
  run.pass.codeStartCandidate = 0xFFFF;
  run.pass.currentAddress = start;
}

void moveTo(DisasmRun &run, std::uint32_t address) {
  run.pass.currentAddress = address;
  // decodeStep reads both fields, so the offset must always equal address minus image start; for
  // example, 0x4005 in an image at 0x4000 gives offset 5.
  run.pass.currentOffset = address - run.image.start;
}

// One pass from the image start, as the pass driver runs it; every step's line is kept.
std::vector<LineRecord> runPass(DisasmRun &run, bool outputPass) {
  moveTo(run, run.image.start);
  run.pass.outputPass = outputPass;
  // Clears the CASE counters so that a table count left by an earlier pass cannot make the first
  // steps of this pass read table entries.
  run.decoder.caseCount = 0;
  run.decoder.caseRemaining = 0;
  std::vector<LineRecord> lines;
  int result = stepContinues;
  // The 1000-line cap ends the loop even if passEnded never comes.
  while (result != passEnded && lines.size() < 1000) {
    result = decodeStep(run);
    // The line of the step that returned passEnded is kept too, so a final cut data step appears
    // in the result.
    lines.push_back(run.line);
  }
  return lines;
}

std::vector<std::string> labelNames(const DisasmRun &run) {
  std::vector<std::string> names;
  for (const LabelEntry &entry : run.labels.entries())
    names.emplace_back(entry.name);
  return names;
}

void addLabel(DisasmRun &run, std::string_view name, std::uint32_t value,
              std::string_view comment = {}) {
  LineRecord record;
  record.label = name;
  record.comment = comment;
  // The result is ignored here, unlike PlainRun::label, which asserts that it is 0.
  addSymbolLabel(run.labels, record.label, record.comment, value);
}

bool isUsed(const DisasmRun &run, std::string_view name) {
  const std::size_t index = run.labels.firstWithName(name);
  // A name that is not in the table reads as unused instead of indexing with npos.
  return index != LabelTable::npos && run.labels.entries()[index].used;
}

} // namespace

TEST(Decoder, EveryOperandKindInItsLine) {
  struct Case {
    std::uint32_t address;
    std::string_view bytes;
    std::string_view mnemonic;
    std::string_view operand0;
    std::string_view operand1;
    std::uint32_t length;
    std::uint32_t cycleIndex;
    std::string_view comment;
  };
  // Relative targets come from the address after the opcode: JRP 05 at 0x4000 gives 0x4001 + 5 =
  // 0x4006, and JRM gives 0x4001 - 5 = 0x3FFC. These sums are not wrapped to 16 bits: 0xFFF1 +
  // 0xFF = 0x100F0, and 0x0003 - 5 = 0xFFFFFFFE. CAL takes the low five bits of its opcode as the
  // high byte, so FD 12 gives 0x1D12. Bytes 16 and DE have no row and become DB with cycle index
  // 0.
  const Case cases[] = {
      {0x4000, "00 12", "LII", "$12", "", 2, 4, "I=12h"},
      {0x4000, "63 A5", "CPIM", "$A5", "", 2, 4, "Z,C=(P)-A5h"},
      {0x4000, "12 05", "LIP", "$05", "", 2, 4, "P=05h"},
      {0x4000, "13 5F", "LIQ", "$5F", "", 2, 4, "Q=5Fh"},
      {0x4000, "11 34", "LIDL", "$34", "", 2, 5, "DPl=34h"},
      {0x4000, "10 12 34", "LIDP", "$1234", "", 3, 8, "DP=1234h"},
      {0x4000, "78 12 34", "CALL", "$1234", "", 3, 8, "CALL $1234"},
      {0x4000, "7F 00 10", "JPC", "$0010", "", 3, 6, "IF C=1 JUMP $0010"},
      {0x4000, "2C 05", "JRP", "$4006", "", 2, 7, "JUMP $4006"},
      {0x4000, "2D 05", "JRM", "$3FFC", "", 2, 7, "JUMP $3FFC"},
      {0x4000, "2F 00", "LOOP", "$4001", "", 2, 26, "(R)<-(R)-1:IF C=0 JUMP $4001"},
      {0xFFF0, "28 FF", "JRNZP", "$100F0", "", 2, 23, "IF Z=0 JUMP $100F0"},
      {0x0002, "29 05", "JRNZM", "$FFFFFFFE", "", 2, 23, "IF Z=0 JUMP $FFFFFFFE"},
      {0x4000, "A7", "LP", "$27", "", 1, 2, "P=27h"},
      {0x4000, "FD 12", "CAL", "$1D12", "", 2, 7, "CALL $1D12"},
      {0x4000, "E0 00", "CAL", "$0000", "", 2, 7, "CALL $0000"},
      {0x4000, "7A 02 40 00", "CASE1", "$02,", "$4000", 4, 9, "K=02h, PUSH 4000h"},
      {0x4000, "69", "CASE2", "", "", 1, 2, "ON A GOTO..."},
      {0x4000, "1D", "SLW", "", "", 1, 13, "[P,P+1] SHIFT LEFT (4bit)  I+1 bytes"},
      {0x4000, "7B", "HALT", "", "", 1, 0, "Stops the CPU"},
      {0x4000, "16", "DB", "$16", "", 1, 0, ""},
      {0x4000, "DE", "DB", "$DE", "", 1, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    DisasmTest t;
    setUp(t.run, c.address, c.bytes);
    // explain fills the comment field; without it the comment is empty, as the next test shows.
    t.run.settings.explain = true;
    t.run.pass.outputPass = true;
    moveTo(t.run, c.address);
    decodeStep(t.run);
    const LineRecord &line = t.run.line;
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(line.mnemonic, c.mnemonic);
    EXPECT_EQ(line.operand[0], c.operand0);
    EXPECT_EQ(line.operand[1], c.operand1);
    EXPECT_EQ(line.operand[2], "");
    EXPECT_EQ(line.length, c.length);
    EXPECT_EQ(line.cycleIndex, c.cycleIndex);
    EXPECT_EQ(line.comment, c.comment);
    EXPECT_EQ(line.kindMark, 0); // only with "/d"
    // The position moves on by exactly the decoded length.
    EXPECT_EQ(t.run.pass.currentAddress, c.address + c.length);
    EXPECT_EQ(t.run.pass.currentOffset, c.length);
    EXPECT_FALSE(t.run.pass.dataStep);
  }
}

TEST(Decoder, CommentOnlyWithExplain) {
  DisasmTest t;
  setUp(t.run, 0x4000, "2C 05 00 00 00 00 00 00");
  t.run.pass.outputPass = true;
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.operand[0], "$4006");
  EXPECT_EQ(t.run.line.comment, "");
}

TEST(Decoder, CodeHoldsFourImageBytesAndAnInstructionCutByTheImageEndIsData) {
  DisasmTest t;
  setUp(t.run, 0x4000, "37 11 22 33 44 78 12");
  t.run.pass.outputPass = true;
  // RTN is one byte long, but code still holds the four image bytes starting at the position.
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.length, 1u);
  EXPECT_EQ(t.run.line.code, (std::array<std::uint8_t, 4>{0x37, 0x11, 0x22, 0x33}));

  // CALL needs three bytes and two are left: a data step of those two, naming nothing.
  moveTo(t.run, 0x4005);
  EXPECT_EQ(decodeStep(t.run), passEnded);
  EXPECT_TRUE(t.run.pass.dataStep);
  EXPECT_EQ(t.run.line.length, 2u);
  EXPECT_TRUE(t.run.labels.empty());

  // The same for an entry of a CASE table: a case needs three bytes, the default two.
  const struct {
    const char *bytes;
    std::uint32_t cutLength;
  } tables[] = {{"7A 01 40 00 69 05 40", 2}, {"7A 00 40 00 69 40", 1}};
  for (const auto &table : tables) {
    DisasmTest u;
    setUp(u.run, 0x4000, table.bytes);
    u.run.pass.outputPass = true;
    int result = stepContinues;
    // Steps until the first data step or the end of the pass, whichever comes first.
    while (result == stepContinues && !u.run.pass.dataStep)
      result = decodeStep(u.run);
    EXPECT_EQ(result, passEnded) << table.bytes;
    EXPECT_TRUE(u.run.pass.dataStep) << table.bytes;
    EXPECT_EQ(u.run.line.length, table.cutLength) << table.bytes;
  }
}

TEST(Decoder, StepResultTellsWhetherThePositionPassedTheImageEnd) {
  DisasmTest t;
  setUp(t.run, 0x4000, "37 00 12");
  EXPECT_EQ(decodeStep(t.run), stepContinues);
  // LII at 0x4001 is two bytes and ends at 0x4003, one past the last image byte 0x4002, so this
  // step ends the pass.
  EXPECT_EQ(decodeStep(t.run), passEnded);
  EXPECT_EQ(t.run.pass.currentAddress, 0x4003u);
  EXPECT_EQ(t.run.pass.currentOffset, 3u);
}

TEST(Decoder, OutputPassPutsTheLabelOfTheAddressIntoTheLine) {
  DisasmTest t;
  setUp(t.run, 0x4000, "37 37");
  addLabel(t.run, "HERE", 0x4001);
  t.run.pass.outputPass = true;
  // The first step is at 0x4000, which has no label; the label at 0x4001 appears on the second
  // step's line.
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.label, "");
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.label, "HERE");
  EXPECT_TRUE(isUsed(t.run, "HERE"));

  // Analysis passes leave the label field empty.
  DisasmTest a;
  setUp(a.run, 0x4000, "37");
  addLabel(a.run, "HERE", 0x4000);
  // With outputPass left false, the step neither fills the label field nor marks the label used.
  decodeStep(a.run);
  EXPECT_EQ(a.run.line.label, "");
  EXPECT_FALSE(isUsed(a.run, "HERE"));
}

TEST(Decoder, AnalysisPassCreatesJumpCallAndDataLabels) {
  DisasmTest t;
  // 4000 JRP 4004 / 4002 CAL 0010 (outside) / 4004 CALL 4000 / 4007 LIDP 400A / 400A JP 4004
  setUp(t.run, 0x4000, "2C 03 E0 10 78 40 00 10 40 0A 79 40 04");
  runPass(t.run, false);
  // JRP 03 at 0x4000 targets 0x4001 + 3 = 0x4004 (LBL). CAL 0010 lies outside the image and gets
  // nothing. CALL 4000 gives MDL4000 and LIDP 400A gives DAT400A. The JP back to 0x4004 finds a
  // label already there. Labels appear in order of creation.
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"LBL4004", "MDL4000", "DAT400A"}));

  // A call to an address that already has an automatic jump label renames it in place.
  DisasmTest r;
  setUp(r.run, 0x4000, "79 40 06 78 40 06 37");
  runPass(r.run, false);
  // JP 4006 first creates LBL4006; the later CALL 4006 turns it into MDL4006 instead of adding a
  // second entry.
  EXPECT_EQ(labelNames(r.run), (std::vector<std::string>{"MDL4006"}));

  // The output pass only looks the labels up.
  const auto lines = runPass(t.run, true);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].operand[0], "LBL4004");
  // A target outside the image keeps its hex form.
  EXPECT_EQ(lines[1].operand[0], "$0010");
  EXPECT_EQ(lines[2].label, "LBL4004");
  EXPECT_EQ(lines[2].operand[0], "MDL4000");
  EXPECT_EQ(lines[3].operand[0], "DAT400A");
  EXPECT_EQ(lines[4].label, "DAT400A");
  EXPECT_EQ(lines[4].operand[0], "LBL4004");
  EXPECT_EQ(t.run.labels.count(), 3);
}

TEST(Decoder, OutputPassShowsTheCommentOfANamedTargetUnlessExplained) {
  for (const bool explain : {false, true}) {
    DisasmTest t;
    // A JP to its own address, which carries the label TOP. Without explain the line shows TOP's
    // comment; with explain the generated text replaces it.
    setUp(t.run, 0x4000, "79 40 00");
    addLabel(t.run, "TOP", 0x4000, "main loop");
    t.run.settings.explain = explain;
    t.run.pass.outputPass = true;
    decodeStep(t.run);
    EXPECT_EQ(t.run.line.label, "TOP");
    EXPECT_EQ(t.run.line.operand[0], "TOP");
    EXPECT_EQ(t.run.line.comment, explain ? "JUMP $4000" : "main loop");
  }
}

TEST(Decoder, RegisterAddressesAreLookedUpInEveryPassAndNamedByLabel) {
  struct Case {
    std::string_view bytes;
    std::string_view description;
  };
  // LP A7, LIP 27 and LIQ 27 all give the register number 0x27.
  const Case cases[] = {{"A7", "P=27h"}, {"12 27", "P=27h"}, {"13 27", "Q=27h"}};
  for (const Case &c : cases) {
    for (const bool outputPass : {false, true}) {
      for (const bool explain : {false, true}) {
        SCOPED_TRACE(c.bytes);
        DisasmTest t;
        setUp(t.run, 0x4000, c.bytes);
        addLabel(t.run, "REGX", 0x27, "x register");
        t.run.settings.explain = explain;
        t.run.pass.outputPass = outputPass;
        decodeStep(t.run);
        // The register label is marked used in analysis and output passes alike; only output
        // passes fill the operand and comment.
        EXPECT_TRUE(isUsed(t.run, "REGX"));
        if (!outputPass) continue;
        EXPECT_EQ(t.run.line.operand[0], "REGX");
        EXPECT_EQ(t.run.line.comment, explain ? c.description : "x register");
      }
    }
  }
}

// A ROM at $0000: its jump, call and data targets are low addresses, and so are register
// numbers. Only a symbol-file label names a register; an automatic one names memory.
TEST(Decoder, RegisterNumbersAreNotNamedByAutomaticLabels) {
  DisasmTest t;
  // CALL $0008; LP $05; RTN; LIP $08; RTN; LIQ $05; LIP $5F; LP $0A; JP $0005; LIDP $000A
  setUp(t.run, 0x0000, "78 00 08  85  37  12 08  37  13 05  12 5F  8A  79 00 05  10 00 0A");
  addLabel(t.run, "OUTP", 0x5F, "output port");
  t.run.image.execute = 0x000A;
  addNamedLabel(t.run.labels, "START", 0x000A);
  runPass(t.run, false);
  // Symbol-file labels come first, then the automatic ones in order of creation. LP 05, LIP 08 and
  // LIQ 05 are register numbers, so 0x0005 and 0x0008 get automatic labels only from the JP and
  // CALL. START comes from addNamedLabel, so it names the LIDP memory operand but not LP 0A.
  ASSERT_EQ(labelNames(t.run), (std::vector<std::string>{"OUTP", "START", "MDL0008", "LBL0005"}));
  const std::vector<LineRecord> lines = runPass(t.run, true);
  const struct {
    std::uint32_t address;
    std::string_view mnemonic;
    std::string_view operand;
    std::string_view comment;
  } expected[] = {
      {0x0000, "CALL", "MDL0008", ""},
      {0x0003, "LP", "$05", ""},
      {0x0005, "LIP", "$08", ""},
      {0x0008, "LIQ", "$05", ""},
      {0x000A, "LIP", "OUTP", "output port"},
      {0x000C, "LP", "$0A", ""},
      {0x000D, "JP", "LBL0005", ""},
      {0x0010, "LIDP", "START", ""},
  };
  for (const auto &want : expected) {
    SCOPED_TRACE(formatText("%04X", want.address));
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const LineRecord &l) { return l.address == want.address; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->mnemonic, want.mnemonic);
    EXPECT_EQ(line->operand[0], want.operand);
    EXPECT_EQ(line->comment, want.comment);
  }
}

TEST(Decoder, LoadedBAndAAreNamedAsDataBeforeTheCallTarget) {
  // 0000 LIA 06 / LIB 00 / CAL 0007
  DisasmTest t;
  setUp(t.run, 0x0000, "02 06 03 00 E0 07 37 37");
  runPass(t.run, false);
  // LIB 00 and LIA 06 make B = 0x00 and A = 0x06, so the CAL first names the data address B * 256
  // + A = 0x0006, then its target MDL0007.
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"DAT0006", "MDL0007"}));
  EXPECT_FALSE(t.run.decoder.tracker.aKnown() || t.run.decoder.tracker.bKnown()); // the RTN

  const auto lines = runPass(t.run, true);
  EXPECT_EQ(lines[2].operand[0], "MDL0007");
  // The CAL line shows only its target; DAT0006 is just marked used during the output pass.
  EXPECT_EQ(lines[2].operand[1], "");
  EXPECT_TRUE(isUsed(t.run, "DAT0006"));
}

TEST(Decoder, RegisterTrackingIsClearedByOtherInstructions) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // LIA 10, INCA, LIB 00, CAL 0007: only the call target.
      {"02 10 42 03 00 E0 07 37", {"MDL0007"}},
      // LIB 00, LIA 05 in the other order still names 0005.
      {"03 00 02 05 E0 07 37 37", {"DAT0005", "MDL0007"}},
      // CLRA makes A known as 0; ADIA and SBIA change it modulo 256.
      {"03 00 23 74 09 75 04 E0 07", {"DAT0005", "MDL0007"}},
      {"03 00 02 09 75 04 E0 07 37", {"DAT0005", "MDL0007"}},
      // ADIA sets A known even when it was not.
      {"03 00 74 03 E0 07 37 37", {"DAT0003", "MDL0007"}},
      // A byte without a row clears the tracking.
      {"02 06 03 00 16 E0 07 37", {"MDL0007"}},
      // A CAL keeps it for the next CAL.
      {"02 06 03 00 E0 07 E0 07", {"DAT0006", "MDL0007"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    DisasmTest t;
    setUp(t.run, 0x0000, c.bytes);
    runPass(t.run, false);
    // In every case B is 0, so a known A gives the data address directly; without both registers
    // known, only the call target gets a label.
    EXPECT_EQ(labelNames(t.run), c.labels);
  }
}

TEST(Decoder, AccumulatorArithmeticWrapsAround) {
  struct Case {
    std::string_view bytes;
    std::uint8_t regA;
  };
  // 0x02 - 0x04 wraps to 0xFE, 0xFE + 0x03 wraps to 0x01, and CLRA gives 0; none of these touches
  // B.
  const Case cases[] = {{"02 02 75 04", 0xFE}, {"02 FE 74 03", 0x01}, {"23", 0x00}};
  for (const Case &c : cases) {
    DisasmTest t;
    setUp(t.run, 0x4000, c.bytes);
    runPass(t.run, false);
    EXPECT_EQ(t.run.decoder.tracker.a(), c.regA) << c.bytes;
    EXPECT_TRUE(t.run.decoder.tracker.aKnown()) << c.bytes;
    EXPECT_FALSE(t.run.decoder.tracker.bKnown()) << c.bytes;
  }
}

TEST(Decoder, DataPointerLoadsAreTracked) {
  // 1200 LIDL 56 before any LIDP names nothing; LIDP 1234; LIDL 56 names 1256.
  DisasmTest t;
  setUp(t.run, 0x1200, "11 56 10 12 34 11 56");
  t.run.image.end = 0x12FF;
  // LIDL before any LIDP adds nothing. LIDP 1234 names DAT1234, and the later LIDL 56 replaces
  // only the low byte, giving 0x1256.
  runPass(t.run, false);
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"DAT1234", "DAT1256"}));
  EXPECT_TRUE(t.run.decoder.tracker.dpKnown());
  EXPECT_EQ(t.run.decoder.tracker.dp(), 0x1256u);

  const auto lines = runPass(t.run, true);
  EXPECT_EQ(lines[1].operand[0], "DAT1234");
  // The LIDL operand stays the plain byte $56, although the address it completes has a label.
  EXPECT_EQ(lines[2].operand[0], "$56");
}

TEST(Decoder, JumpTableEntriesFollowCase2) {
  // 4000 CASE1 02,4000 / 4004 CASE2 / 4005 DL 10,4010 / 4008 DL 20,4012 / 400B DW 4014 / 400D LII
  DisasmTest t;
  setUp(t.run, 0x4000, "7A 02 40 00 69 10 40 10 20 40 12 40 14 00 01 00 00 00 00 00 00 00");
  t.run.settings.explain = true;
  // CASE1 02,4000 sets a count of two. CASE2 is followed by two 3-byte DL entries, each a case
  // byte and a target, then a 2-byte DW default, and decoding returns to instructions at 0x400D.
  runPass(t.run, false);
  EXPECT_EQ(labelNames(t.run),
            (std::vector<std::string>{"LBL4000", "LBL4010", "LBL4012", "LBL4014"}));

  const auto lines = runPass(t.run, true);
  ASSERT_GE(lines.size(), 6u);
  struct Expected {
    std::uint32_t address;
    std::string_view mnemonic;
    std::string_view operand0;
    std::string_view operand1;
    std::uint32_t length;
    std::uint32_t cycleIndex;
    std::string_view comment;
  };
  const Expected expected[] = {
      {0x4000, "CASE1", "$02,", "LBL4000", 4, 9, "K=02h, PUSH 4000h"},
      {0x4004, "CASE2", "", "", 1, 2, "ON A GOTO..."},
      {0x4005, "DL", "$10,", "LBL4010", 3, 7, "IF A=10 JUMP LBL4010"},
      {0x4008, "DL", "$20,", "LBL4012", 3, 7, "IF A=20 JUMP LBL4012"},
      {0x400B, "DW", "LBL4014", "", 2, 18, "ELSE JUMP LBL4014"},
      {0x400D, "LII", "$01", "", 2, 4, "I=01h"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected &e = expected[i];
    SCOPED_TRACE(e.address);
    EXPECT_EQ(lines[i].address, e.address);
    EXPECT_EQ(lines[i].mnemonic, e.mnemonic);
    EXPECT_EQ(lines[i].operand[0], e.operand0);
    EXPECT_EQ(lines[i].operand[1], e.operand1);
    EXPECT_EQ(lines[i].length, e.length);
    EXPECT_EQ(lines[i].cycleIndex, e.cycleIndex);
    EXPECT_EQ(lines[i].comment, e.comment);
  }
  // The table consumed its entries, so both counters end at 0.
  EXPECT_EQ(t.run.decoder.caseCount, 0);
  EXPECT_EQ(t.run.decoder.caseRemaining, 0);
}

TEST(Decoder, JumpTableEntriesAreNotLookedUpOrFolded) {
  // CASE2 with the count left at 0 reads one default entry; its first byte E5 is no CAL.
  DisasmTest t;
  setUp(t.run, 0x4000, "69 E5 00 37");
  t.run.pass.outputPass = true;
  decodeStep(t.run);
  decodeStep(t.run);
  // Read as an instruction, E5 00 would be a CAL; as a table entry it stays the raw word $E500.
  EXPECT_EQ(t.run.line.mnemonic, "DW");
  EXPECT_EQ(t.run.line.operand[0], "$E500");
  EXPECT_EQ(t.run.line.length, 2u);
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.mnemonic, "RTN");
}

TEST(Decoder, Case1CountFFLeavesNoTable) {
  DisasmTest t;
  setUp(t.run, 0x4000, "7A FF 40 00 69 37");
  t.run.pass.outputPass = true;
  decodeStep(t.run);
  decodeStep(t.run);
  // With count FF, CASE2 leaves no entries to read, so the next byte decodes as RTN.
  EXPECT_EQ(t.run.decoder.caseRemaining, 0);
  decodeStep(t.run);
  EXPECT_EQ(t.run.line.mnemonic, "RTN");
}

TEST(Decoder, EveryOpcodeWithoutARowIsAOneByteDbLine) {
  // Even with explain and detectData on, each of these bytes gives a one-byte DB with no comment
  // and mark 0.
  for (const int byte :
       {0x16, 0x17, 0x2E, 0x33, 0x36, 0x3C, 0x3D, 0x3E, 0x3F, 0x5C, 0x5E, 0x68, 0x6A,
        0x6C, 0x6D, 0x6E, 0x73, 0x76, 0x77, 0xCD, 0xCF, 0xD3, 0xD9, 0xDC, 0xDE}) {
    DisasmTest t;
    loadImage(t.run, 0x4000, {static_cast<std::uint8_t>(byte), 0x12, 0x34});
    t.run.settings.explain = true;
    t.run.settings.detectData = true;
    t.run.pass.outputPass = true;
    moveTo(t.run, 0x4000);
    decodeStep(t.run);
    EXPECT_EQ(t.run.line.mnemonic, "DB");
    EXPECT_EQ(t.run.line.operand[0], formatText("$%02X", byte));
    EXPECT_EQ(t.run.line.length, 1u);
    EXPECT_EQ(t.run.line.comment, "");
    EXPECT_EQ(t.run.line.kindMark, 0);
  }
}

TEST(Decoder, DetectDataEndsThePassAtThreeZeroBytes) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t length; // loaded bytes; the rest of the buffer is zero
    bool ends;
  };
  // The check looks at the buffer, not just the loaded length: one loaded byte followed by two
  // zero buffer bytes still ends the pass, while two zeros at the end of the buffer do not.
  const Case cases[] = {
      {"three zeros", {0x00, 0x00, 0x00, 0x37}, 4, true},
      {"zeros after the loaded length", {0x00, 0x00, 0x00}, 1, true},
      {"two zeros at the end of the buffer", {0x00, 0x00}, 2, false},
      {"zero, zero, one", {0x00, 0x00, 0x01}, 3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DisasmTest t;
    loadImage(t.run, 0x4000, c.bytes);
    t.run.image.length = c.length;
    t.run.settings.detectData = true;
    t.run.pass.outputPass = true;
    moveTo(t.run, 0x4000);
    const int result = decodeStep(t.run);
    if (c.ends) {
      EXPECT_EQ(result, passEnded);
      // An ending step produces an empty line of length 0 at the position and leaves the position
      // where it was.
      EXPECT_EQ(t.run.line.length, 0u);
      EXPECT_EQ(t.run.line.address, 0x4000u);
      EXPECT_EQ(t.run.line.mnemonic, "");
      EXPECT_EQ(t.run.pass.currentAddress, 0x4000u);
      EXPECT_EQ(t.run.pass.currentOffset, 0u);
    } else {
      EXPECT_EQ(t.run.line.mnemonic, "LII");
      EXPECT_EQ(t.run.line.length, 2u);
    }
  }

  // Without "/d" three zero bytes are an instruction.
  DisasmTest t;
  setUp(t.run, 0x4000, "00 00 00");
  t.run.pass.outputPass = true;
  EXPECT_EQ(decodeStep(t.run), stepContinues);
  EXPECT_EQ(t.run.line.mnemonic, "LII");
}

TEST(Decoder, DetectDataMarksTheKindExceptForwardJumps) {
  struct Case {
    std::string_view bytes;
    std::uint8_t mark;
  };
  // Forward relative jumps (2C) get mark 0 while backward ones (2D) get a kind mark; a byte
  // without a row also gets 0.
  const Case cases[] = {{"37", 1}, {"00 01", 2}, {"79 12 34", 3},    {"2C 01", 0}, {"2D 01", 5},
                        {"A7", 6}, {"ED 00", 7}, {"7A 01 00 00", 8}, {"69", 9},    {"16", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    DisasmTest t;
    setUp(t.run, 0x4000, std::string(c.bytes) + " 37 37 37");
    t.run.settings.detectData = true;
    t.run.pass.outputPass = true;
    decodeStep(t.run);
    EXPECT_EQ(t.run.line.kindMark, c.mark);
  }
  DisasmTest t;
  setUp(t.run, 0x4000, "69 01 40 00 37");
  t.run.settings.detectData = true;
  t.run.pass.outputPass = true;
  t.run.decoder.caseCount = 0;
  decodeStep(t.run);
  decodeStep(t.run);
  // The second step decodes the CASE2 default entry 01 40, whose line carries mark 10.
  EXPECT_EQ(t.run.line.kindMark, 10);
}

TEST(Decoder, DeclaredAreaIsCoveredInOneStep) {
  struct Case {
    std::string_view name;
    std::uint32_t areaStart;
    std::uint32_t areaLength;
    std::uint32_t at;
    std::uint32_t length;
    int result;
  };
  // The image is 4000..400F.
  const Case cases[] = {
      {"whole area", 0x4002, 4, 0x4002, 4, stepContinues},
      {"entered in the middle", 0x4002, 4, 0x4004, 2, stepContinues},
      {"length-1 area", 0x4002, 1, 0x4002, 1, stepContinues},
      {"cut at the image end", 0x400C, 0x10, 0x400C, 4, passEnded},
      {"entered in the middle and cut", 0x400C, 0x10, 0x400E, 2, passEnded},
      {"ends at the image end", 0x400C, 4, 0x400C, 4, passEnded},
      {"starts below the image", 0x3000, 0x1003, 0x4000, 3, stepContinues},
      {"reaches to the top of memory", 0x4008, 0xFFFFBFF7, 0x4008, 8, passEnded},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DisasmTest t;
    setUp(t.run, 0x4000, "37 37 37 37 37 37 37 37 37 37 37 37 37 37 37 37");
    t.run.areas.add(DataAreaKind::Bytes, c.areaStart, c.areaLength, 0);
    // LIA and LIB make A and B known; the area step leaves them so.
    CaseTableState table;
    // Feeds decoded LIA 01 and LIB 01 into the tracker directly, without stepping.
    t.run.decoder.tracker.track(decodeInstruction(hexBytes("02 01"), 0, table));
    t.run.decoder.tracker.track(decodeInstruction(hexBytes("03 01"), 0, table));
    t.run.pass.outputPass = true;
    // A label at the step's address is neither copied into an area step's line nor marked used.
    addLabel(t.run, "AREA", c.at);
    moveTo(t.run, c.at);
    EXPECT_EQ(decodeStep(t.run), c.result);
    EXPECT_TRUE(t.run.pass.dataStep);
    EXPECT_EQ(t.run.line.address, c.at);
    EXPECT_EQ(t.run.line.length, c.length);
    EXPECT_EQ(t.run.line.mnemonic, "");
    EXPECT_EQ(t.run.line.label, "");
    // An area step leaves code all zero and the mnemonic empty.
    EXPECT_EQ(t.run.line.code, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(t.run.pass.currentAddress, c.at + c.length);
    EXPECT_EQ(t.run.pass.currentOffset, c.at + c.length - 0x4000);
    EXPECT_TRUE(t.run.decoder.tracker.aKnown() && t.run.decoder.tracker.bKnown());
    EXPECT_FALSE(isUsed(t.run, "AREA"));
  }
}

TEST(Decoder, StepAfterAnInstructionThatOverlapsAnAreaCoversTheRest) {
  // LIDP at 4000 runs into the area 4001..4004; the next step covers 4003 and 4004.
  DisasmTest t;
  setUp(t.run, 0x4000, "10 00 00 00 00 37");
  t.run.areas.add(DataAreaKind::Bytes, 0x4001, 4, 0);
  const auto lines = runPass(t.run, true);
  // LIDP at 0x4000 takes three bytes, up to 0x4002, so the next step starts at 0x4003 and covers
  // only the rest of the area. The RTN at 0x4005 then clears dataStep.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].length, 3u);
  EXPECT_EQ(lines[1].address, 0x4003u);
  EXPECT_EQ(lines[1].length, 2u);
  EXPECT_TRUE(lines[1].mnemonic.empty());
  EXPECT_EQ(lines[2].mnemonic, "RTN");
  EXPECT_FALSE(t.run.pass.dataStep);
}

TEST(Decoder, LabelOffsetsGiveAnInnerLabelABase) {
  // JP 4000 / LIDP 1234 whose second byte 4004 carries the label INNER, used by the JP at 4006.
  DisasmTest t;
  setUp(t.run, 0x4000, "79 40 04 10 12 34 79 40 04 37");
  addLabel(t.run, "INNER", 0x4004);
  t.run.settings.labelOffsets = true;
  // With labelOffsets on, INNER at 0x4004 lands inside the LIDP that starts at 0x4003. The
  // analysis pass gives that instruction the label LBL4003.
  runPass(t.run, false);
  // The instruction at 4003 got a label of its own to define INNER from.
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"INNER", "LBL4003"}));

  runPass(t.run, true);
  const LabelEntry &inner = t.run.labels.entries()[0];
  EXPECT_TRUE(inner.used);
  EXPECT_TRUE(inner.isOffset);
  // The output pass turns INNER into an offset label based at 0x4003 and marks it used.
  EXPECT_EQ(inner.offsetBase, 0x4003u);
}
