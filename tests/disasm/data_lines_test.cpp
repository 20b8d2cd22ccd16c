/*
 * Checks the writers that turn image bytes into data source lines. writeByteLines puts up to four
 * bytes on each DB line and breaks the line at labels. writeDataRange does the same but also
 * writes declared areas by kind: bytes, text strings, high-byte-first words and binary bit
 * patterns. The PlainRun fixture loads an image in plain source mode and adds symbol labels. Each
 * test compares the written text, with CRLF line ends via crlf, and the used flag of labels; one
 * test also checks that writeDbSource of the image layer gives identical text.
 */
#include <gtest/gtest.h>

#include <bitset>

#include "disasm/data_area_output.h"
#include "disasm_rig.h"
#include "image/db_source_format.h"
#include "platform/format.h"
#include "writer_test_support.h"

namespace {

/// Plain source with tabs: the lines carry only label, mnemonic and operands.
struct PlainRun : OutputRun {
  // Ranges passed to the writers are inclusive image offsets, so with the default start of 0x3000,
  // offset 0 is address 0x3000 and offsets 0..9 are ten bytes.
  explicit PlainRun(std::string_view bytes, std::uint32_t start = 0x3000) {
    run.settings.sourceMode = SourceMode::plain;
    loadImage(run, start, hexBytes(bytes));
  }
  void label(std::string name, std::uint32_t value, std::string comment = {}) {
    LineRecord record;
    record.label = name;
    record.comment = std::move(comment);
    // A nonzero result from addSymbolLabel means the label was not added, and the test stops
    // there.
    ASSERT_EQ(addSymbolLabel(run.labels, record.label, record.comment, value), 0);
  }
  bool used(std::string_view name) {
    // Callers pass only names they added through label, because the index from firstWithName is
    // used directly.
    return run.labels.entries()[run.labels.firstWithName(name)].used;
  }
};

TEST(ByteLines, TenBytesGiveLinesOfFourFourAndTwo) {
  PlainRun t("00 01 02 03 04 05 06 07 08 09");
  // Ten bytes at four per line give 4 + 4 + 2.
  writeByteLines(t.run, 0, 9);
  EXPECT_EQ(t.text(), crlf("\tDB\t$00,$01,$02,$03\n"
                           "\tDB\t$04,$05,$06,$07\n"
                           "\tDB\t$08,$09\n"));
}

TEST(ByteLines, LabelStartsANewLineWithItsLabelLine) {
  PlainRun t("0A 1B 2C 3D 4E");
  // Offset 2 carries the label, so the first line stops after two bytes. The label gets a line of
  // its own, and the remaining three bytes follow.
  t.label("MID", 0x3002);
  writeByteLines(t.run, 0, 4);
  EXPECT_EQ(t.text(), crlf("\tDB\t$0A,$1B\n"
                           "MID:\t\n"
                           "\tDB\t$2C,$3D,$4E\n"));
}

TEST(ByteLines, OneByteRangeAndEmptyRange) {
  PlainRun t("FE FF");
  writeByteLines(t.run, 1, 1);
  // An end offset below the start offset writes nothing, so only the single byte $FF of the first
  // call appears.
  writeByteLines(t.run, 1, 0);
  EXPECT_EQ(t.text(), crlf("\tDB\t$FF\n"));
}

TEST(ByteLines, LabelJustAfterTheRangeIsMarkedUsed) {
  PlainRun t("01 02 03 04");
  t.label("AFTER", 0x3002);
  t.label("LATER", 0x3003);
  // Only offsets 0 and 1 are written, yet the label at the very next address 0x3002 is marked
  // used; the label one byte further, at 0x3003, is not.
  writeByteLines(t.run, 0, 1);
  EXPECT_EQ(t.text(), crlf("\tDB\t$01,$02\n"));
  EXPECT_TRUE(t.used("AFTER"));
  EXPECT_FALSE(t.used("LATER"));
}

TEST(ByteLines, LookAheadPastTheImageEndStaysInsideTheBuffer) {
  PlainRun t("01 02 03");
  t.label("END", 0x3003);
  // The end offset 10 lies past the three loaded bytes. Output stops at the image end, and the
  // label sitting just after it, at 0x3003, is still marked used.
  writeByteLines(t.run, 0, 10);
  EXPECT_EQ(t.text(), crlf("\tDB\t$01,$02,$03\n"));
  EXPECT_TRUE(t.used("END"));
}

// The DB source writer of the image layer lays out its lines as the disassembler lays out its
// data lines, in every layout, and breaks them at the same labels.
TEST(ByteLines, DbSourceWriterGivesTheSameLinesInEveryLayout) {
  // Adapts the disassembler's label table to the LabelLookup interface that writeDbSource takes;
  // it returns an empty view where no label has that value.
  struct Labels final : LabelLookup {
    const LabelTable *table = nullptr;
    std::string_view labelAt(std::uint32_t address) const override {
      const std::size_t index = table->firstWithValue(address);
      return index == LabelTable::npos ? std::string_view{} : table->entries()[index].name;
    }
  };
  std::uint32_t x = 61860;
  // A linear congruential generator with a fixed seed, so every run of the test sees the same 40
  // rounds; each call returns the upper 16 bits of the new state.
  const auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  for (int round = 0; round < 40; ++round) {
    // Length is 1..40 and start is below 0xFF00, so start + length never goes past 0xFF27 and
    // stays in 16-bit memory.
    const std::uint32_t length = 1 + next() % 40;
    const std::uint32_t start = next() % 0xFF00;
    std::vector<std::uint8_t> bytes(length);
    for (auto &b : bytes)
      b = static_cast<std::uint8_t>(next());
    // round % 3 cycles through the mode values 0..2, and tabs flips every three rounds, so each
    // run of six rounds covers all six layouts.
    const SourceMode mode = static_cast<SourceMode>(round % 3);
    const bool tabs = (round / 3) % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round));

    OutputRun disassembler;
    disassembler.run.settings.sourceMode = mode;
    disassembler.run.settings.useTabs = tabs;
    loadImage(disassembler.run, start, bytes);
    for (std::uint32_t i = 0; i < length; ++i) {
      // About one byte in four gets a label, with names of varying length.
      if (next() % 4 != 0) continue;
      // Names of every length around the label column.
      const std::string name = "L" + std::string(next() % 14, 'X') + std::to_string(i);
      ASSERT_EQ(addSymbolLabel(disassembler.run.labels, name, "", start + i), 0);
    }
    // The disassembler side writes its own ORG header before the byte lines, so writeDbSource is
    // expected to produce the same header.
    disassembler.run.output->writeFormatted("ORG\t&H%04X\n", start);
    writeByteLines(disassembler.run, 0, length - 1);

    MemoryPlatform platform;
    std::unique_ptr<ByteStream> out = platform.open("db.s", OpenMode::writeText);
    Labels labels;
    labels.table = &disassembler.run.labels;
    // The layout form is cast from the same numeric value as the disassembler's source mode, so
    // both writers use matching settings.
    const SourceLayout layout{static_cast<SourceLayout::Form>(mode), tabs};
    writeDbSource(disassembler.run.image, layout, &labels, *out);
    out->close();
    EXPECT_EQ(platform.fileText("db.s"), disassembler.text());
  }
}

TEST(DataRange, BytesOutsideAreasAndAfterTheLastArea) {
  PlainRun t("10 11 12 13 14 15");
  // A one-byte Bits area at 0x3002: the bytes before it and after it stay ordinary DB lines, and
  // 0x12 becomes the pattern 00010010.
  t.run.areas.add(DataAreaKind::Bits, 0x3002, 1, 0);
  writeDataRange(t.run, 0, 5);
  EXPECT_EQ(t.text(), crlf("\tDB\t$10,$11\n"
                           "\tDB\t&B00010010\n"
                           "\tDB\t$13,$14,$15\n"));
}

TEST(DataRange, RangeStartingInsideAnAreaWritesOnlyItsRest) {
  PlainRun t("00 01 02 03 04 05 06 07 08 09");
  t.run.areas.add(DataAreaKind::Bytes, 0x3002, 4, 0);
  // Offsets 4..9 are 0x3004..0x3009. The area covers 0x3002..0x3005, so only its last two bytes
  // come from it.
  writeDataRange(t.run, 4, 9);
  // The area's own lines end at its last byte; the bytes after it start a fresh line.
  EXPECT_EQ(t.text(), crlf("\tDB\t$04,$05\n"
                           "\tDB\t$06,$07,$08,$09\n"));
}

TEST(DataRange, UnknownAreaKindIsWrittenAsBytes) {
  PlainRun t("00 01 02");
  // 7 is not one of the named kinds, and the area's bytes are written as plain DB bytes.
  t.run.areas.add(static_cast<DataAreaKind>(7), 0x3000, 3, 0);
  writeDataRange(t.run, 0, 2);
  EXPECT_EQ(t.text(), crlf("\tDB\t$00,$01,$02\n"));
}

TEST(DataRange, WordsAreHighByteFirstAndNamedByLabels) {
  PlainRun t("12 34 40 00");
  t.label("TARGET", 0x1234, "the target");
  t.label("TABLE", 0x3000);
  t.run.areas.add(DataAreaKind::Words, 0x3000, 4, 0);
  // Bytes 12 34 form the word 0x1234, which is TARGET's value, so the DW shows the name and its
  // comment. The word 0x4000 has no label and stays in hex. TABLE, at the area start, gets its own
  // line.
  writeDataRange(t.run, 0, 3);
  EXPECT_EQ(t.text(), crlf("TABLE:\t\n"
                           "\tDW\tTARGET\t\t\t; the target\n"
                           "\tDW\t$4000\n"));
  EXPECT_TRUE(t.used("TARGET"));
}

TEST(DataRange, OddWordsAreaWritesItsLastByteOnceAsDb) {
  PlainRun t("12 34 56 78");
  // A three-byte Words area holds one word plus one byte left over. That leftover, $56, gets a DB
  // of its own, and $78 outside the area gets another.
  t.run.areas.add(DataAreaKind::Words, 0x3000, 3, 0);
  writeDataRange(t.run, 0, 3);
  EXPECT_EQ(t.text(), crlf("\tDW\t$1234\n"
                           "\tDB\t$56\n"
                           "\tDB\t$78\n"));
}

TEST(DataRange, RangeEndingInsideAWordsAreaAdvancesAndWritesEveryByte) {
  PlainRun t("12 34 56 78 9A");
  t.run.areas.add(DataAreaKind::Words, 0x3000, 4, 0);
  // The first range stops at offset 2, inside the area 0x3000..0x3003. The word at offsets 0..1 is
  // written and offset 2 becomes $56. The second call goes on from offset 3, so each byte appears
  // exactly once.
  writeDataRange(t.run, 0, 2);
  writeDataRange(t.run, 3, 4);
  EXPECT_EQ(t.text(), crlf("\tDW\t$1234\n"
                           "\tDB\t$56\n"
                           "\tDB\t$78\n"
                           "\tDB\t$9A\n"));
}

TEST(DataRange, TextSplitsIntoStringsAndByteLines) {
  // "AB", 00, "CDEFGHI": a six-character string, then the rest on a line of its own.
  OutputRun t;
  loadImage(t.run, 0x3000, hexBytes("41 42 00 43 44 45 46 47 48 49"));
  t.run.areas.add(DataAreaKind::Text, 0x3000, 10, 0);
  // Without plain mode, each listing row starts with its address, up to four code bytes and their
  // characters, and the zero byte shows as a space. The six-character string therefore takes two
  // rows, the second with an empty source part.
  writeDataRange(t.run, 0, 9);
  EXPECT_EQ(t.text(), crlf("3000: 4142\t\"AB\"\t\t\tDB\t\"AB\"\n"
                           "3002: 00\t\" \"\t\t\tDB\t$00\n"
                           "3003: 43444546\t\"CDEF\"\t\t\tDB\t\"CDEFGH\"\n"
                           "3007: 4748\t\"GH\"\t\t\t\t\n"
                           "3009: 49\t\"I\"\t\t\tDB\t\"I\"\n"));
}

TEST(DataRange, SourceStringLinesHaveNoContinuationLine) {
  PlainRun t("41 42 43 44 45 46 00 00");
  t.run.areas.add(DataAreaKind::Text, 0x3000, 8, 0);
  // In plain mode the whole string sits on one line, and the two zero bytes that break it share
  // one DB line.
  writeDataRange(t.run, 0, 7);
  EXPECT_EQ(t.text(), crlf("\tDB\t\"ABCDEF\"\n"
                           "\tDB\t$00,$00\n"));
}

TEST(DataRange, StringByteRule) {
  struct Case {
    std::uint8_t byte;
    bool breaks;
  };
  // Each value sits at one side of a boundary. Quote, control bytes, 0x80..0x9F and 0xE1 and above
  // end a string; 0x20, 0x21, 0x7F, 0xA0 and 0xE0 stay inside it.
  constexpr Case cases[] = {{0x22, true},  {0x1F, true},  {0x00, true},  {0x80, true},
                            {0x9F, true},  {0xE1, true},  {0xFF, true},  {0x20, false},
                            {0x7F, false}, {0xA0, false}, {0xE0, false}, {0x21, false}};
  for (const auto &c : cases) {
    PlainRun t("41 00 42");
    // Replaces the middle byte of "A ? B" with the case byte before the area is added.
    t.run.image.data[1] = c.byte;
    t.run.areas.add(DataAreaKind::Text, 0x3000, 3, 0);
    writeDataRange(t.run, 0, 2);
    // A breaking byte splits the text into a string, a hex DB line and another string; any other
    // byte stays inside one three-character string.
    const std::string expected =
        c.breaks ? "\tDB\t\"A\"\n\tDB\t$" + formatText("%02X", c.byte) + "\n\tDB\t\"B\"\n"
                 : "\tDB\t\"A" + std::string(1, static_cast<char>(c.byte)) + "B\"\n";
    EXPECT_EQ(t.text(), crlf(expected)) << std::hex << int{c.byte};
  }
}

TEST(DataRange, LabelInsideTextEndsTheStringBeforeIt) {
  PlainRun t("41 42 43 44");
  t.label("MID", 0x3002);
  t.label("NEXT", 0x3004);
  t.run.areas.add(DataAreaKind::Text, 0x3000, 4, 0);
  writeDataRange(t.run, 0, 3);
  EXPECT_EQ(t.text(), crlf("\tDB\t\"AB\"\n"
                           "MID:\t\n"
                           "\tDB\t\"CD\"\n"));
  // NEXT, at the address just after the area's last byte, is marked used.
  EXPECT_TRUE(t.used("NEXT"));
}

TEST(DataRange, BitsAreWrittenAsBinaryPatterns) {
  PlainRun t("A5 00 FF");
  t.label("PIC", 0x3000);
  t.run.areas.add(DataAreaKind::Bits, 0x3000, 3, 0);
  writeDataRange(t.run, 0, 2);
  EXPECT_EQ(t.text(), crlf("PIC:\t\n"
                           "\tDB\t&B10100101\n"
                           "\tDB\t&B00000000\n"
                           "\tDB\t&B11111111\n"));
}

TEST(DataRange, EveryByteValueGivesItsBinaryPattern) {
  std::string bytes;
  std::string expected;
  for (unsigned value = 0; value < 256; ++value) {
    bytes += formatText("%02X ", value);
    // bitset<8>::to_string writes the most significant bit first, which is the order of the &B
    // patterns.
    expected += "\tDB\t&B" + std::bitset<8>(value).to_string() + "\n";
  }
  PlainRun t(bytes);
  t.run.areas.add(DataAreaKind::Bits, 0x3000, 256, 0);
  writeDataRange(t.run, 0, 255);
  EXPECT_EQ(t.text(), crlf(expected));
}

TEST(DataRange, AreasOfEveryKindInOneRange) {
  PlainRun t("01 41 42 12 34 81 02");
  t.run.areas.add(DataAreaKind::Text, 0x3001, 2, 0);
  t.run.areas.add(DataAreaKind::Words, 0x3003, 2, 0);
  t.run.areas.add(DataAreaKind::Bits, 0x3005, 1, 0);
  writeDataRange(t.run, 0, 6);
  EXPECT_EQ(t.text(), crlf("\tDB\t$01\n"
                           "\tDB\t\"AB\"\n"
                           "\tDW\t$1234\n"
                           "\tDB\t&B10000001\n"
                           "\tDB\t$02\n"));
}

TEST(DataRange, WholeImageWithAnAreaEverySixteenBytes) {
  std::vector<std::uint8_t> bytes(0x10000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  OutputRun t;
  t.run.settings.sourceMode = SourceMode::plain;
  loadImage(t.run, 0, bytes);
  for (std::uint32_t a = 0; a < 0x10000; a += 16)
    t.run.areas.add(static_cast<DataAreaKind>(a / 16 % 4), a, 8, 0);
  writeDataRange(t.run, 0, 0xFFFF);
  const std::string text = t.text();
  // Every byte takes more than one character of text, so the output must be longer than the byte
  // count.
  EXPECT_GT(text.size(), 0x10000u);
  // The last eight bytes, 0xFFF8..0xFFFF, lie outside any area and make two DB lines of four. Byte
  // i is (i * 7) & 0xFF, so 0xFFFC gives 0x6FFE4, whose low byte is E4.
  EXPECT_EQ(text.substr(text.size() - 21), "\tDB\t$E4,$EB,$F2,$F9\r\n");
}

} // namespace
