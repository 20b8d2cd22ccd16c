/*
 * Checks the label table as a disassembly run uses it: symbol-file labels through addSymbolLabel,
 * named labels, automatic labels from jump, call and data references, the code-start candidate
 * those references move, renaming of jump labels into call labels, and marking of labels that lie
 * inside an instruction. Most tests build a fresh DisasmTest, call setUp for a 256-byte zero image
 * at 4000 with automatic labels on, drive the free functions and read the table back in insertion
 * order. The order of calls matters: what a later request returns depends on the labels and usage
 * marks left by earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "disasm_rig.h"
#include "symbols/messages.h"
#include "test_support.h"

namespace {

// Fills a LineRecord as a symbol-file line would and hands its label and comment to
// addSymbolLabel. The test therefore meets the same checks a symbol file does: a taken name gives
// labelAlreadyDefined, and a second non-MODEL label at a value gives sameValueLabel.
Message addLabel(DisasmRun &run, std::string_view name, std::uint32_t value,
                 std::string_view comment = {}) {
  LineRecord record;
  record.label = name;
  record.comment = comment;
  return addSymbolLabel(run.labels, record.label, record.comment, value);
}

// Entries keep insertion order and a rename changes a name where it stands, so comparing this list
// checks order and renames together.
std::vector<std::string> labelNames(const DisasmRun &run) {
  std::vector<std::string> names;
  for (const LabelEntry &entry : run.labels.entries())
    names.emplace_back(entry.name);
  return names;
}

// Image 4000..40FF, labels enabled, candidate at the image end.
void setUp(DisasmRun &run) {
  // The image covers 4000..40FF, so 4100 is the first address outside it. With the candidate on
  // the last byte, any in-image jump or call target lies at or below it.
  loadImage(run, 0x4000, std::vector<std::uint8_t>(0x100, 0));
  run.pass.autoLabelsEnabled = true;
  run.pass.codeStartCandidate = 0x40FF;
}

} // namespace

TEST(LabelTable, KeepsInsertionOrderAndFindsTheFirstMatch) {
  DisasmTest t;
  setUp(t.run);
  // ONE is the first label at 10, so TWO makes two non-MODEL labels there; it is still added, but
  // with the warning status.
  EXPECT_EQ(addLabel(t.run, "ONE", 0x10, "first"), Message::ok);
  EXPECT_EQ(addLabel(t.run, "TWO", 0x10, "second"), Message::sameValueLabel);
  // A taken name is refused whatever the value; the table keeps the first ONE at 10.
  EXPECT_EQ(addLabel(t.run, "ONE", 0x20), Message::labelAlreadyDefined);
  EXPECT_EQ(addNamedLabel(t.run.labels, "START", 0x4000), Message::ok);
  EXPECT_EQ(addNamedLabel(t.run.labels, "START", 0x4001), Message::labelAlreadyDefined);
  // addNamedLabel refuses only taken names, so AGAIN becomes the third label at 10 without
  // sameValueLabel.
  EXPECT_EQ(addNamedLabel(t.run.labels, "AGAIN", 0x10), Message::ok); // no same-value check
  // A jump target inside the image gets LBL plus the address in four hex digits.
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Jump, 0x4080), Message::ok);

  EXPECT_EQ(labelNames(t.run),
            (std::vector<std::string>{"ONE", "TWO", "START", "AGAIN", "LBL4080"}));
  EXPECT_EQ(t.run.labels.count(), 5);
  EXPECT_EQ(addressOf(t.run, "ONE"), 0x10u);
  EXPECT_EQ(addressOf(t.run, "START"), 0x4000u);
  EXPECT_EQ(addressOf(t.run, "NONE"), std::nullopt);
  // commentOf gives a pointer to the entry's comment, or null when no entry has the name.
  ASSERT_NE(commentOf(t.run, "TWO"), nullptr);
  EXPECT_EQ(*commentOf(t.run, "TWO"), "second");
  EXPECT_EQ(*commentOf(t.run, "START"), "");
  EXPECT_EQ(commentOf(t.run, "one"), nullptr); // names are case-sensitive

  // The symbolizer marks what it names; a plain lookup marks nothing.
  EXPECT_NE(labelAt(t.run.labels, 0x10), nullptr);
  EXPECT_FALSE(t.run.labels.entries()[0].used);
  // use returns the first entry at the value and sets its used flag. TWO, the second label at 10,
  // stays unmarked, and an address without a label gives null.
  const LabelEntry *found = t.run.symbolizer.use(0x10);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "ONE");
  EXPECT_TRUE(t.run.labels.entries()[0].used);
  EXPECT_FALSE(t.run.labels.entries()[1].used);
  EXPECT_EQ(t.run.symbolizer.use(0x11), nullptr);
}

TEST(LabelTable, ValuesAreCompared32Bit) {
  DisasmTest t;
  // If values were cut to 16 bits, 12345 and 2345 would collide and LOW would get sameValueLabel.
  // Here both are ok, each lookup finds its own entry, and 22345 finds none.
  EXPECT_EQ(addLabel(t.run, "HIGH", 0x12345), Message::ok);
  EXPECT_EQ(addLabel(t.run, "LOW", 0x2345), Message::ok);
  EXPECT_EQ(labelAt(t.run.labels, 0x2345)->name, "LOW");
  EXPECT_EQ(labelAt(t.run.labels, 0x12345)->name, "HIGH");
  EXPECT_EQ(labelAt(t.run.labels, 0x22345), nullptr);
}

TEST(LabelTable, ModelNeverCountsAsASameValueLabel) {
  DisasmTest t;
  EXPECT_EQ(addLabel(t.run, "MODEL", 0x10), Message::ok);
  // MODEL is left out of the same-value count, so A is the only counted label at 10 and gets ok; B
  // brings the count to two.
  EXPECT_EQ(addLabel(t.run, "A", 0x10), Message::ok);
  EXPECT_EQ(addLabel(t.run, "B", 0x10), Message::sameValueLabel);
  EXPECT_EQ(addLabel(t.run, "C", 0x20), Message::ok);
  // The name rule still holds for MODEL: a second MODEL is refused even at a new value.
  EXPECT_EQ(addLabel(t.run, "MODEL", 0x20), Message::labelAlreadyDefined);
  // The first label at a value is found even when it is MODEL.
  EXPECT_EQ(labelAt(t.run.labels, 0x10)->name, "MODEL");
}

TEST(LabelTable, AutoLabelsOnlyInsideTheImage) {
  struct Case {
    ReferenceKind kind;
    std::uint32_t address;
    Message status;
    std::string_view name;
  };
  // Jump, call and data references get the prefixes LBL, MDL and DAT. Addresses below 4000 or from
  // 4100 up are refused, including 14000, whose low 16 bits fall inside the image, so the whole
  // 32-bit value is checked.
  const Case cases[] = {
      {ReferenceKind::Jump, 0x4000, Message::ok, "LBL4000"},
      {ReferenceKind::Call, 0x40FF, Message::ok, "MDL40FF"},
      {ReferenceKind::Data, 0x4080, Message::ok, "DAT4080"},
      {ReferenceKind::Jump, 0x3FFF, Message::couldNotDefineLabel, ""},
      {ReferenceKind::Call, 0x4100, Message::couldNotDefineLabel, ""},
      {ReferenceKind::Jump, 0x14000, Message::couldNotDefineLabel, ""},
      {ReferenceKind::Jump, 0xFFFFFFFE, Message::couldNotDefineLabel, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    DisasmTest t;
    setUp(t.run);
    t.run.pass.codeStartCandidate = 0x4050;
    EXPECT_EQ(requestAutoLabel(t.run, c.kind, c.address), c.status);
    // A refused request leaves the table empty and the candidate at 4050.
    if (c.name.empty()) {
      EXPECT_TRUE(t.run.labels.empty());
      EXPECT_EQ(t.run.pass.codeStartCandidate, 0x4050u);
    } else {
      EXPECT_EQ(labelNames(t.run), std::vector<std::string>{std::string(c.name)});
    }
  }
}

TEST(LabelTable, CodeStartCandidateFollowsJumpAndCallTargets) {
  struct Case {
    std::string_view name;
    ReferenceKind kind;
    std::uint32_t address;
    std::uint32_t candidate;
  };
  // Candidate starts at 4050; the area 4010..401F lies in the image, 40F0..410F reaches past it.
  const Case cases[] = {
      {"jump below", ReferenceKind::Jump, 0x4020, 0x4020},
      {"call below", ReferenceKind::Call, 0x4001, 0x4001},
      {"jump above", ReferenceKind::Jump, 0x4060, 0x4050},
      {"data reference", ReferenceKind::Data, 0x4001, 0x4050},
      {"into an area: its first address", ReferenceKind::Jump, 0x4012, 0x4010},
      {"into an area that leaves the image", ReferenceKind::Call, 0x40F8, 0x4050},
  };
  // The expected candidates are the same in both rounds: the candidate follows jump and call
  // targets whether or not automatic labels are on. Only the added label and the status depend on
  // the setting.
  for (const bool autoLabels : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      DisasmTest t;
      setUp(t.run);
      // The first area, 10h bytes from 4010, ends at 401F. The second, 20h bytes from 40F0, ends
      // at 410F, past the image end at 40FF.
      t.run.areas.add(DataAreaKind::Bytes, 0x4010, 0x10, 0);
      t.run.areas.add(DataAreaKind::Bytes, 0x40F0, 0x20, 0);
      t.run.pass.autoLabelsEnabled = autoLabels;
      t.run.pass.codeStartCandidate = 0x4050;
      const Message status = requestAutoLabel(t.run, c.kind, c.address);
      EXPECT_EQ(status, autoLabels ? Message::ok : Message::couldNotDefineLabel);
      EXPECT_EQ(t.run.labels.count(), autoLabels ? 1 : 0);
      EXPECT_EQ(t.run.pass.codeStartCandidate, c.candidate);
    }
  }

  // A candidate inside an area moves to the area's start, so decoding never splits the area;
  // one below the area never rises again, so passes that restart there settle.
  for (const std::uint32_t before : {0x4015u, 0x4008u}) {
    DisasmTest t;
    setUp(t.run);
    t.run.areas.add(DataAreaKind::Bytes, 0x4010, 0x10, 0);
    t.run.pass.codeStartCandidate = before;
    requestAutoLabel(t.run, ReferenceKind::Jump, 0x4012);
    // 4015 lies inside the area and drops to its start at 4010; 4008 is already below the area and
    // stays.
    EXPECT_EQ(t.run.pass.codeStartCandidate, std::min(before, 0x4010u));
  }
}

TEST(LabelTable, CallRenamesAJumpLabelInPlace) {
  DisasmTest t;
  setUp(t.run);
  // LBLTOP is a user label at 4010. MDL4020 is a user label at 10 whose name equals the automatic
  // call name for 4020.
  EXPECT_EQ(addLabel(t.run, "LBLTOP", 0x4010, "top"), Message::ok);
  EXPECT_EQ(addLabel(t.run, "MDL4020", 0x10), Message::ok);
  // These add LBL4020 and LBL4030 as the third and fourth entries.
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Jump, 0x4020), Message::ok);
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Jump, 0x4030), Message::ok);

  // A data reference to an address that already has a label adds nothing.
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Data, 0x4030), Message::labelAlreadyDefined);
  // A call to an address holding an LBL label renames it to MDL with the same suffix and still
  // returns labelAlreadyDefined. LBLTOP becomes MDLTOP, and LBL4020 becomes MDL4020_1 because
  // MDL4020 is taken.
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Call, 0x4010), Message::labelAlreadyDefined);
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Call, 0x4020), Message::labelAlreadyDefined);
  // A later jump does not turn an MDL label back into LBL, and a repeated call changes nothing
  // more.
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Jump, 0x4020), Message::labelAlreadyDefined);
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Call, 0x4030), Message::labelAlreadyDefined);
  EXPECT_EQ(requestAutoLabel(t.run, ReferenceKind::Call, 0x4030), Message::labelAlreadyDefined);

  // The renamed label takes a free name where a user label has its automatic one, so that no
  // two entries share a name.
  EXPECT_EQ(labelNames(t.run),
            (std::vector<std::string>{"MDLTOP", "MDL4020", "MDL4020_1", "MDL4030"}));
  EXPECT_EQ(addressOf(t.run, "LBLTOP"), std::nullopt);
  EXPECT_EQ(addressOf(t.run, "MDLTOP"), 0x4010u);
  // The rename keeps the entry's value and comment; only the name changes.
  EXPECT_EQ(*commentOf(t.run, "MDLTOP"), "top");
  EXPECT_EQ(addressOf(t.run, "MDL4020"), 0x10u);
  EXPECT_EQ(addressOf(t.run, "LBL4020"), std::nullopt);
  EXPECT_EQ(labelAt(t.run.labels, 0x4020)->name, "MDL4020_1");
  // After the rename, MDL4030 counts as a taken name for symbol-file labels too.
  EXPECT_EQ(addLabel(t.run, "MDL4030", 0x1), Message::labelAlreadyDefined);
}

TEST(LabelTable, RenameKeepsTheEarlierEntryFirstByName) {
  DisasmTest t;
  setUp(t.run);
  EXPECT_EQ(addLabel(t.run, "LBLX", 0x4010), Message::ok);
  EXPECT_EQ(addLabel(t.run, "MDLX", 0x20), Message::ok);
  // LBLX at 4010 would become MDLX, but MDLX at 20 exists already. It gets MDLX_1 instead, and a
  // lookup of MDLX still reaches the earlier entry.
  requestAutoLabel(t.run, ReferenceKind::Call, 0x4010);
  EXPECT_EQ(addressOf(t.run, "MDLX"), 0x20u);
  EXPECT_EQ(addressOf(t.run, "MDLX_1"), 0x4010u);
}

TEST(LabelTable, MarkInnerLabelMarksUsedAndNotYetUsedLabels) {
  DisasmTest t;
  setUp(t.run);
  // A is entries[0] and B is entries[1]; only B is marked used.
  addLabel(t.run, "A", 0x4001);
  addLabel(t.run, "B", 0x4002);
  t.run.symbolizer.use(0x4002);
  // No label inside, or none of the instruction's own: nothing is marked.
  markInnerLabel(t.run.labels, 0x4002, 2);
  markInnerLabel(t.run.labels, 0x4000, 3);
  EXPECT_FALSE(t.run.labels.entries()[0].isOffset);
  EXPECT_FALSE(t.run.labels.entries()[1].isOffset);
  // A label not used yet is marked too: a later reference still needs its definition. Only
  // the first inner label is.
  addLabel(t.run, "OWN", 0x4000);
  // 4000 now holds OWN, so A, the first label inside 4001..4002, gets isOffset with base 4000, and
  // B is left.
  markInnerLabel(t.run.labels, 0x4000, 3);
  EXPECT_TRUE(t.run.labels.entries()[0].isOffset);
  EXPECT_EQ(t.run.labels.entries()[0].offsetBase, 0x4000u);
  EXPECT_FALSE(t.run.labels.entries()[1].isOffset);
  // With A at 4001 as the own label, the span 4001..4002 holds B, which gets base 4001.
  markInnerLabel(t.run.labels, 0x4001, 2);
  EXPECT_TRUE(t.run.labels.entries()[1].isOffset);
  EXPECT_EQ(t.run.labels.entries()[1].offsetBase, 0x4001u);
}

TEST(LabelTable, MarkLabelsInSpanInTheOutputPass) {
  struct Case {
    std::string_view name;
    bool ownLabel;
    bool firstUsed;
    bool firstMarked;
    bool secondMarked;
  };
  // A 3-byte instruction at 4000 with labels at 4001 (FIRST) and 4002 (SECOND, used).
  const Case cases[] = {
      {"own label, first used", true, true, true, false},
      {"own label, first not used yet: still marked, the second not looked at", true, false, true,
       false},
      {"no own label", false, true, false, false},
  };
  // FIRST at 4001 and SECOND at 4002 both lie in the 3-byte span from 4000.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DisasmTest t;
    setUp(t.run);
    if (c.ownLabel) addLabel(t.run, "OWN", 0x4000);
    addLabel(t.run, "FIRST", 0x4001);
    addLabel(t.run, "SECOND", 0x4002);
    if (c.firstUsed) t.run.symbolizer.use(0x4001);
    t.run.symbolizer.use(0x4002);
    const int count = t.run.labels.count();
    t.run.pass.outputPass = true;
    markLabelsInSpan(t.run, 0x4000, 3);
    const auto &entries = t.run.labels.entries();
    // The labels are looked up by name because OWN, when present, comes first and shifts the
    // indexes.
    const std::size_t first = t.run.labels.firstWithName("FIRST");
    const std::size_t second = t.run.labels.firstWithName("SECOND");
    EXPECT_EQ(entries[first].isOffset, c.firstMarked);
    if (c.firstMarked) {
      EXPECT_EQ(entries[first].offsetBase, 0x4000u);
    }
    EXPECT_EQ(entries[second].isOffset, c.secondMarked);
    EXPECT_EQ(t.run.labels.count(), count); // the output pass adds nothing
  }
}

TEST(LabelTable, MarkLabelsInSpanInAnAnalysisPass) {
  DisasmTest t;
  setUp(t.run);
  addLabel(t.run, "INNER", 0x4012);
  t.run.symbolizer.use(0x4012);
  t.run.pass.codeStartCandidate = 0x40FF;

  // The span 4010..4011 ends just before INNER at 4012.
  markLabelsInSpan(t.run, 0x4010, 2); // covers no label
  EXPECT_EQ(t.run.labels.count(), 1);

  // The span 4011..4013 holds INNER. The analysis pass adds LBL4011 at the span start, leaves
  // INNER unmarked and lowers the candidate from 40FF to 4011.
  markLabelsInSpan(t.run, 0x4011, 3);
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"INNER", "LBL4011"}));
  EXPECT_FALSE(t.run.labels.entries()[0].isOffset);
  EXPECT_EQ(t.run.pass.codeStartCandidate, 0x4011u);

  // Without automatic labels only the code-start tracking sees the inner label.
  DisasmTest s;
  setUp(s.run);
  addLabel(s.run, "INNER", 0x4012);
  s.run.pass.autoLabelsEnabled = false;
  // No label is added; the candidate is only checked not to lie above INNER.
  markLabelsInSpan(s.run, 0x4011, 3);
  EXPECT_EQ(s.run.labels.count(), 1);
  EXPECT_LE(s.run.pass.codeStartCandidate, 0x4012u);
}

TEST(LabelTable, LabelInsideAnEarlierInstructionGetsABaseLabel) {
  // 4000 LIDP $1234 covers 4001; the JRM at 4003 jumps to 4001 only after LIDP was decoded.
  DisasmTest t;
  loadImage(t.run, 0x4000, hexBytes("10 12 34 2D 03"));
  t.run.settings.labelOffsets = true;
  t.run.pass.autoLabelsEnabled = true;
  t.run.pass.currentAddress = 0x4000;
  t.run.pass.codeStartCandidate = 0x4004;
  // Decoding starts at 4000 with the candidate on the last image byte and steps until decodeStep
  // reports passEnded.
  while (decodeStep(t.run) != passEnded) {
  }
  // LBL4001, the jump target, is first; the base label LBL4000 for the instruction covering it is
  // appended after it.
  EXPECT_EQ(labelNames(t.run), (std::vector<std::string>{"LBL4001", "LBL4000"}));
}
