/*
 * Tests nameAddressOperand and areaRelativeName, which turn an address in an instruction into
 * operand text. In the output pass, a data reference shows the address's own label, or else a name
 * relative to the labelled area holding it, or else a hex number; jumps and calls into an area
 * show the number. The area label's comment becomes the line comment. In analysis passes nothing
 * is written to the line; instead, labels are created for targets inside the image, and area start
 * labels that are looked up get marked used. setUpAreas builds the shared image, areas and labels.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "disasm_rig.h"
#include "test_support.h"

namespace {

// Adds a user label with an optional comment through addSymbolLabel, and fails the test unless
// that call returns 0.
void addLabel(DisasmRun &run, std::string_view name, std::uint32_t value,
              std::string_view comment = {}) {
  LineRecord record;
  record.label = name;
  record.comment = comment;
  ASSERT_EQ(addSymbolLabel(run.labels, record.label, record.comment, value), 0) << name;
}

bool isUsed(const DisasmRun &run, std::string_view name) {
  // Looks up the first entry with this name; a missing name counts as unused.
  const std::size_t index = run.labels.firstWithName(name);
  return index != LabelTable::npos && run.labels.entries()[index].used;
}

std::vector<std::string> labelNames(const DisasmRun &run) {
  std::vector<std::string> names;
  for (const LabelEntry &entry : run.labels.entries())
    names.emplace_back(entry.name);
  return names;
}

// Image 4000..40FF with areas: TBL (user label, element size 4), one that starts at an
// automatic-looking DAT label, one whose user label begins with "DAT", one without a label,
// and FAR outside the image.
void setUpAreas(DisasmRun &run) {
  loadImage(run, 0x4000, std::vector<std::uint8_t>(0x100, 0x37));
  run.pass.autoLabelsEnabled = true;
  // codeStartCandidate starts at 0xFFFF, so a test can see a jump change it.
  run.pass.codeStartCandidate = 0xFFFF;
  run.areas.add(DataAreaKind::Bytes, 0x4010, 0x10, 4);
  run.areas.add(DataAreaKind::Words, 0x4030, 0x10, 0);
  run.areas.add(DataAreaKind::Text, 0x4050, 0x10, 0);
  run.areas.add(DataAreaKind::Bytes, 0x4070, 0x10, 0);
  run.areas.add(DataAreaKind::Bits, 0x9000, 0x10, 0);
  addLabel(run, "TBL", 0x4010, "table");
  addLabel(run, "DAT4030", 0x4030);
  addLabel(run, "DATA1", 0x4050, "user data");
  addLabel(run, "FAR", 0x9000, "far away");
}

// Short names keep each case of the tables on one line.
constexpr auto J = ReferenceKind::Jump;
constexpr auto C = ReferenceKind::Call;
constexpr auto D = ReferenceKind::Data;

struct NamingCase {
  ReferenceKind kind;
  std::uint32_t address;
  std::string_view text;
  std::string_view comment;
  std::string_view newLabel; // analysis passes: the label created, if any
};

} // namespace

TEST(OperandNaming, AreaRelativeNamesFollowTheElementSize) {
  struct Case {
    std::uint32_t elementSize;
    std::uint32_t offset;
    std::string_view text;
  };
  // An offset below one element, or any offset with element size 0, is a plain decimal offset;
  // exactly one element gives +size; beyond that the name is +size*index plus +remainder when not
  // zero, so offset 9 at size 4 gives TBL+4*2+1.
  const Case cases[] = {
      {4, 0, "TBL"},       {4, 1, "TBL+1"},     {4, 2, "TBL+2"},     {4, 3, "TBL+3"},
      {4, 4, "TBL+4"},     {4, 5, "TBL+4*1+1"}, {4, 6, "TBL+4*1+2"}, {4, 7, "TBL+4*1+3"},
      {4, 8, "TBL+4*2"},   {4, 9, "TBL+4*2+1"}, {0, 0, "TBL"},       {0, 7, "TBL+7"},
      {0, 0x3F, "TBL+63"}, {1, 1, "TBL+1"},     {1, 2, "TBL+1*2"},   {0x40, 0x3F, "TBL+63"},
  };
  for (const Case &c : cases) {
    DisasmTest t;
    loadImage(t.run, 0x4000, std::vector<std::uint8_t>(0x100, 0));
    t.run.areas.add(DataAreaKind::Bytes, 0x4010, 0x40, c.elementSize);
    addLabel(t.run, "TBL", 0x4010);
    t.run.pass.outputPass = true;
    nameAddressOperand(t.run, 0, D, 0x4010 + c.offset);
    EXPECT_EQ(t.run.line.operand[0], c.text) << c.elementSize << " " << c.offset;
  }
}

TEST(OperandNaming, AreaRelativeNameIsCutTo30Characters) {
  DisasmTest t;
  // Elements of 12345 bytes split an offset of 1234567891 as 12345 * 100005 + 6166.
  t.run.areas.add(DataAreaKind::Bytes, 0x10000, 0x7FFFFFFF, 12345);
  addLabel(t.run, "ABCDEFGHIJKLMNOP", 0x10000, "long");
  // In full: "ABCDEFGHIJKLMNOP+12345*100005+6166".
  const auto text = areaRelativeName(t.run, 0x10000 + 1234567891u);
  ASSERT_TRUE(text.has_value());
  // The 34-character text is cut to its first 30 characters.
  EXPECT_EQ(*text, "ABCDEFGHIJKLMNOP+12345*100005+");
  // The area label's comment becomes the line comment, and the label is marked used.
  EXPECT_EQ(t.run.line.comment, "long");
  EXPECT_TRUE(isUsed(t.run, "ABCDEFGHIJKLMNOP"));
}

TEST(OperandNaming, AreaRelativeNameNeedsALabelledArea) {
  DisasmTest t;
  setUpAreas(t.run);
  t.run.line.comment = "before";
  EXPECT_FALSE(areaRelativeName(t.run, 0x4072).has_value()); // area without a start label
  EXPECT_FALSE(areaRelativeName(t.run, 0x4080).has_value()); // no area
  EXPECT_EQ(t.run.line.comment, "before");
  // DAT4030 was added as a user label, so its area is named relative to it even though the name
  // looks automatic.
  EXPECT_EQ(areaRelativeName(t.run, 0x4031), "DAT4030+1");
  EXPECT_EQ(t.run.line.comment, ""); // a label without a comment empties it
}

TEST(OperandNaming, AnalysisPassRequestsLabelsAndLeavesTheLineAlone) {
  struct Case {
    ReferenceKind kind;
    std::uint32_t address;
    std::string_view newLabel;      // the label created, if any
    std::string_view usedAreaLabel; // the area start label looked up (and so marked used)
  };
  // Jumps get LBL labels, calls MDL and data DAT, only inside the image 4000..40FF, so 40FF gets
  // one and 4100 does not. Data in TBL's area gets none, while data in the areas of DAT4030 and
  // DATA1, or in the unlabelled area, still gets a DAT label.
  const Case cases[] = {
      {D, 0x4010, "", "TBL"},
      {D, 0x4015, "", "TBL"},
      {J, 0x4015, "LBL4015", "TBL"},
      {C, 0x4015, "MDL4015", "TBL"},
      {D, 0x4032, "DAT4032", "DAT4030"},
      {D, 0x4052, "DAT4052", "DATA1"},
      {D, 0x4072, "DAT4072", ""},
      {D, 0x9002, "", "FAR"},
      {J, 0x9002, "", "FAR"},
      {D, 0x0100, "", ""},
      {J, 0x40FF, "LBL40FF", ""},
      {J, 0x4100, "", ""},
      {J, 0xFFFFFFFE, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    DisasmTest t;
    setUpAreas(t.run);
    std::vector<std::string> labels = labelNames(t.run);
    if (!c.newLabel.empty()) labels.emplace_back(c.newLabel);
    t.run.line.comment = "before";
    // Without outputPass set this is an analysis pass, so both operands and the comment stay as
    // they were.
    nameAddressOperand(t.run, 1, c.kind, c.address);
    EXPECT_EQ(t.run.line.operand[0], "");
    EXPECT_EQ(t.run.line.operand[1], "");
    EXPECT_EQ(t.run.line.comment, "before");
    EXPECT_EQ(labelNames(t.run), labels);
    // Only the start label of the area holding the address is marked used.
    for (std::string_view name : {"TBL", "DAT4030", "DATA1", "FAR"})
      EXPECT_EQ(isUsed(t.run, name), name == c.usedAreaLabel) << name;
  }
}

TEST(OperandNaming, AnalysisPassWithoutAutoLabelsCreatesNothing) {
  DisasmTest t;
  setUpAreas(t.run);
  t.run.pass.autoLabelsEnabled = false;
  nameAddressOperand(t.run, 0, J, 0x4080);
  // Only the four labels of setUpAreas remain, yet the jump target still becomes the code start
  // candidate.
  EXPECT_EQ(t.run.labels.count(), 4);
  EXPECT_EQ(t.run.pass.codeStartCandidate, 0x4080u);
}

TEST(OperandNaming, OutputPassOnlyLooksUp) {
  // Data references get the area form. Jumps and calls into an area show a hex number but still
  // take the area label's comment. Addresses outside every area keep the line comment, and
  // FFFFFFFE shows as eight hex digits.
  const NamingCase cases[] = {
      {D, 0x4010, "TBL", "table", ""},
      {D, 0x4015, "TBL+4*1+1", "table", ""},
      {J, 0x4015, "$4015", "table", ""},
      {C, 0x9002, "$9002", "far away", ""},
      {D, 0x9002, "FAR+2", "far away", ""},
      {D, 0x4018, "INNER", "", ""}, // its own label wins over the area form
      {D, 0x4072, "$4072", "before", ""},
      {D, 0x0100, "$0100", "before", ""},
      {J, 0xFFFFFFFE, "$FFFFFFFE", "before", ""},
  };
  for (const NamingCase &c : cases) {
    SCOPED_TRACE(c.text);
    DisasmTest t;
    setUpAreas(t.run);
    addLabel(t.run, "INNER", 0x4018);
    t.run.pass.outputPass = true;
    t.run.line.comment = "before";
    nameAddressOperand(t.run, 0, c.kind, c.address);
    EXPECT_EQ(t.run.line.operand[0], c.text);
    EXPECT_EQ(t.run.line.comment, c.comment);
    // The output pass adds no labels, so there are still the four of setUpAreas plus INNER.
    EXPECT_EQ(t.run.labels.count(), 5);
  }
}

TEST(OperandNaming, OutputPassMarksTheAreaLabelUsedEvenWhenShowingANumber) {
  DisasmTest t;
  setUpAreas(t.run);
  t.run.pass.outputPass = true;
  // A call into FAR's area shows $9002 but still marks FAR used; TBL stays unused until a
  // reference falls inside its area.
  nameAddressOperand(t.run, 0, C, 0x9002);
  EXPECT_TRUE(isUsed(t.run, "FAR"));
  EXPECT_FALSE(isUsed(t.run, "TBL"));
  nameAddressOperand(t.run, 0, J, 0x4011);
  EXPECT_TRUE(isUsed(t.run, "TBL"));
}
