#pragma once

// The assembler's parts share this state: source reading (source_reading.cpp), the table of
// directives (directives.cpp), the first pass's layout (layout.cpp), the names and their EQUs
// (names.cpp) and the second pass, which emits the image and the listing (emit.cpp).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "asm/directives.h"
#include "asm/name_table.h"
#include "asm/source_line.h"
#include "cpu/opcode_table.h"
#include "platform/format.h"
#include "symbols/expression.h"

namespace asmcore {

constexpr std::uint32_t addressSpace = 0x10000;
/// Open INCLUDE files at once; a file that includes itself stops there.
constexpr std::size_t maxIncludeDepth = 64;
/// Lines read in all, INCLUDE files counted each time: a bound on the work of any source.
constexpr std::size_t maxSourceLines = 1u << 20;
/// Longest operand or EQU value; a longer one is an error, never cut.
constexpr std::size_t maxOperandLength = 256;
/// What can be wrong with an operand's expression.
enum class OperandProblem : std::uint8_t {
  none,
  tooLong,         ///< longer than maxOperandLength: never cut
  holdsNul,        ///< a NUL byte in it
  bad,             ///< no expression at all
  parenthesis,     ///< a parenthesis not closed
  badNumberOrName, ///< a word that is neither a number nor a name
  cannotCalculate, ///< division by zero, or "(" after an operand
};

/// What an operand's expression gives: a value, a value with a name still without one
/// (undefined, the value then 0), or a problem.
struct OperandValue {
  OperandProblem problem = OperandProblem::none;
  std::uint32_t value = 0;
  bool undefined = false;
};

/// The messages of the source's lines.
enum class Severity : std::uint8_t { error, warning };
/// Open IF sections, as many as the symbol file allows.
constexpr std::size_t maxConditionalDepth = 254;
/// Bytes a listing row shows.
constexpr std::uint32_t listingRowBytes = 4;

inline std::string hexText(std::uint32_t value, int digits = 4) {
  std::string text = "$";
  appendHex(text, value, digits);
  return text;
}

/// A line of a file read in the first pass.
struct LineRef {
  std::uint32_t file = 0;
  std::uint32_t number = 0;
  std::string_view text;
};

enum class StatementKind : std::uint8_t { instruction, db, dw, dl, incbin, start, fill };

/// A line that gives bytes (or the execute address), laid out in the first pass.
struct Statement {
  const OpcodeEntry *row = nullptr;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t line = 0;
  std::uint32_t region = 0;
  /// The operands are operandCount texts of the assembler's operand store from firstOperand on.
  std::uint32_t firstOperand = 0;
  std::uint32_t operandCount = 0;
  std::uint32_t scope = 0;   ///< of the local labels its operands name
  std::uint32_t picture = 0; ///< INCBIN: index of its bytes among the pictures read; DS with a
                             ///< fill byte: 1, ALIGN and DS without one: 0
  StatementKind kind = StatementKind::db;
};

struct Region {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint32_t line = 0; ///< the ORG line
  std::uint32_t imageOffset = 0;
};

/// A definition of a name: a label at an address, or an EQU with its expression and the address
/// of its line ("$" in it). A further
/// definition of a name is accepted when it gives the same value.
struct Definition {
  std::string_view name;
  std::uint32_t line = 0;
  bool isLabel = false;
  std::uint32_t address = 0;
  std::string_view expression;
};

/// A line of a macro or repeat block: where it was read, and its text.
struct BodyLine {
  std::uint32_t file = 0;
  std::uint32_t number = 0;
  std::string_view text;
};

struct Macro {
  std::vector<std::string> params;
  std::vector<BodyLine> body;
};

/// A line of the first pass, cut into the parts its directive's handler needs.
struct LineParts {
  std::string_view label;       ///< empty without one
  std::string_view word;        ///< the directive or the mnemonic
  std::string_view operandText; ///< after the word
  std::uint32_t lineIndex = 0;
  Directive directive = Directive::none;
};

/// The values of the names at the end of a first pass, by their names in the table (a local
/// label's with its scope): what an IF that names a later name assumes in the next round.
using LearnedNames = std::unordered_map<std::string, std::uint32_t>;

/// A first pass in a series: an IF that names a name not known at its line takes the value the
/// round before ended with; when its condition then differs from the one the round ends with, the
/// pass is run again, and in the last round that is an error.
struct Round {
  const LearnedNames *learned = nullptr; ///< none in the first round
  bool last = true;
};

/// An IF whose condition named a name not known at its line: what is needed to work the
/// condition out again once the first pass is over.
struct ForwardCondition {
  std::uint32_t line = 0;
  std::string text;
  std::uint32_t here = 0;
  std::uint32_t scope = 0;
  bool holds = false;   ///< the condition the round assumed
  bool decides = false; ///< not inside a section skipped anyway
  std::string firstUnknown;
};

class Assembler;

/// The names of the source for the expression evaluator; a pending EQU is worked out when it is
/// first asked for.
class SourceNames final : public NameValues {
public:
  explicit SourceNames(Assembler &assembler) : assembler_(assembler) {}
  std::optional<std::uint32_t> valueOf(std::string_view name) const override;
  std::optional<std::uint32_t> currentAddress() const override;
  bool assemblerSyntax() const override { return true; }

private:
  Assembler &assembler_;
};

struct Evaluated {
  bool ok = false;
  std::uint32_t value = 0;
};

class Assembler {
public:
  /// The lists that grow with the source, the name table and the texts read take their memory
  /// from memory.
  Assembler(AssemblerFiles &files, Assembly &result, std::pmr::memory_resource &memory,
            bool withListing, const AssemblerOptions &options, Round round = {})
      : files_(files), result_(result), memory_(memory), withListing_(withListing),
        options_(options), round_(round), lines_(&memory), statements_(&memory), operands_(memory),
        symbols_(memory), definitions_(&memory) {}

  void run(const std::string &sourceName);
  /// An IF's condition came out other than the round assumed: the first pass must run again,
  /// with learnedNames.
  bool needsAnotherRound() const { return anotherRound_; }
  LearnedNames learnedNames();
  /// The value a name of an IF is taken to have where it is not known yet.
  std::uint32_t guessedValue(std::string_view name);
  std::optional<std::uint32_t> valueOf(std::string_view name);
  void settle(std::uint32_t root);
  /// The address "$" and "*" stand for: of the line being laid out or emitted, or of the EQU
  /// being worked out.
  std::uint32_t here() const { return here_; }

  // The handlers of the directive table (directives.cpp), one line each.
  void instructionLine(const LineParts &line);
  void orgLine(const LineParts &line);
  void startLine(const LineParts &line);
  void equLine(const LineParts &line);
  void dataLine(const LineParts &line);
  void incbinLine(const LineParts &line);
  void includeLine(const LineParts &line);
  void conditionalLine(const LineParts &line);
  void areaLine(const LineParts &line);
  void reserveLine(const LineParts &line);
  void alignLine(const LineParts &line);
  void definedLine(const LineParts &line);
  void macroLine(const LineParts &line);
  void baseLine(const LineParts &line);
  void reptLine(const LineParts &line);
  void blockEndLine(const LineParts &line);

private:
  // Source reading.
  /// The file at place, kept among the assembly's texts and its files read; nothing when it
  /// cannot be read.
  const SourceText *readPlace(const std::string &place);
  void readFile(const std::string &name, std::uint32_t includeLine);
  /// Where a file that a line names is looked for, in order: the folder of the line's file, the
  /// folders of the command line, then the name as it is (from the working folder).
  std::vector<std::string> placesOf(const std::string &name, std::uint32_t lineIndex) const;
  /// The first of those places that holds the file; found is the name it was read by.
  const SourceText *readNamedFile(const std::string &name, std::uint32_t lineIndex,
                                  std::string &found);
  /// A picture for INCBIN (NAME), looked for as readNamedFile does.
  std::optional<std::vector<std::uint8_t>>
  readNamedPicture(const std::string &name, std::uint32_t lineIndex, std::string &problem);
  /// An error of a line; at is the text it is about, a view into the line (or a copy of a part
  /// of it), whose start gives the column; empty for the line's first word.
  /// Keeps the reason of a failed read; first: of the first place a name was looked for.
  void noteReadFailure(bool first);
  void error(std::uint32_t lineIndex, const std::string &text, std::string_view at = {}) {
    report(Severity::error, lineIndex, text, at);
  }
  void warning(std::uint32_t lineIndex, const std::string &text, std::string_view at = {}) {
    report(Severity::warning, lineIndex, text, at);
  }
  void report(Severity severity, std::uint32_t lineIndex, const std::string &text,
              std::string_view at);

  // First pass.
  void layOutLines(std::uint32_t fileIndex, std::string_view content);
  /// A line of a macro or repeat block.
  void layOutLine(std::uint32_t file, std::uint32_t number, std::string_view text);
  /// These two are used in the first pass's file only, where they are defined.
  [[gnu::always_inline]] inline void firstPassLine(std::uint32_t lineIndex);
  [[gnu::always_inline]] inline void layOutInstruction(const LineParts &line);
  /// A statement of the line with its operands in the store, its label defined; nothing when a
  /// blank splits an operand (reported).
  std::optional<Statement> beginStatement(const LineParts &line);
  /// Reports a blank inside an operand of the line that joins nothing ("$12 34" is not $1234);
  /// true then.
  bool splitOperand(const LineParts &line);
  /// The operands of a statement; valid until the store grows.
  std::span<const std::string_view> operandsOf(const Statement &statement) const {
    return {operands_.data() + statement.firstOperand, statement.operandCount};
  }
  void rawIncbin(Statement &statement, std::uint32_t lineIndex);
  // Macros and repeat blocks (expansion.cpp).
  void recordLine(std::uint32_t lineIndex, Directive directive);
  void expandMacro(const LineParts &line, const Macro &macro);
  void layOutBody(const std::vector<BodyLine> &body, const std::vector<std::string> &params,
                  const std::vector<std::string> &args);
  void finishReading();
  void openSection(bool condition, std::uint32_t lineIndex);
  void defineLabel(std::string_view name, std::uint32_t lineIndex);
  /// The table's name of a local label in a scope.
  std::string_view scopedName(std::string_view local, std::uint32_t scope);
  void defineName(std::string_view name, std::string_view expression, std::uint32_t lineIndex);
  void enterDefinitions();
  void addStatement(Statement statement);
  std::optional<std::uint32_t> sizeOf(StatementKind kind, std::span<const std::string_view> ops,
                                      std::uint32_t lineIndex);
  void startRegion(std::uint32_t address, std::uint32_t lineIndex);

  // Between the passes and second pass.
  void resolveNames();
  void checkRedefinitions();
  void secondPass();
  void emit(const Statement &statement);
  void buildImage();
  void buildListing();
  void collectNames();
  void collectDataAreas();
  /// Warnings of code that assembles but is likely wrong: CASE2 tables whose DL lines do not
  /// match the count of their CASE1, DL lines outside a table, labels never used (when asked).
  void checkTables();
  void checkUnusedLabels();

  Evaluated evaluate(std::string_view text, std::uint32_t lineIndex, bool mustBeKnownNow = false);
  /// The value of an operand's text with the names known so far, EQUs worked out as needed;
  /// nothing reported.
  OperandValue tryEvaluate(std::string_view text);
  /// The body of tryEvaluate, used in names.cpp only, where it is defined: evaluate, which the
  /// second pass calls for every operand, has it inline.
  [[gnu::always_inline]] inline OperandValue evaluateKnown(std::string_view text);
  /// The condition of an IF that names a name not known at its line, as the round assumes it.
  bool assumedCondition(std::string_view text);
  /// Works the forward conditions out with every name; false when one differs from what the
  /// round assumed (and the round is not the last).
  void checkForwardConditions();
  OperandValue evaluateText(std::string_view text);
  /// The message of a problem of the operand text.
  std::string operandProblemText(OperandProblem problem, std::string_view text) const;
  void clearLastEvaluation();
  [[gnu::always_inline]] inline std::string_view withoutBlanks(std::string_view text);

  AssemblerFiles &files_;
  Assembly &result_;
  std::pmr::memory_resource &memory_;
  bool withListing_ = false;
  const AssemblerOptions &options_;
  Round round_;
  std::vector<ForwardCondition> forwardConditions_;
  bool anotherRound_ = false;
  std::uint32_t sourceFile_ = 0;      ///< the index of the source among the files read
  std::uint32_t firstSourceLine_ = 0; ///< lines before it are the command line's definitions
  std::deque<std::string> fileNames_;
  /// The text of each file name read, so that a file included many times is held once.
  std::map<std::string, std::pair<std::string_view, std::string>, std::less<>> textOf_;
  LargeVector<LineRef> lines_;
  LargeVector<Statement> statements_;
  /// The operands of all statements, one after the other: no list of its own per line.
  OperandStore operands_;
  std::vector<std::vector<std::uint8_t>> pictures_; ///< the bytes of each INCBIN
  std::vector<Statement> startStatements_;
  std::vector<Region> regions_;
  bool inRegion_ = false;
  std::uint32_t cursor_ = 0;
  std::uint32_t here_ = 0;
  /// Local labels belong to the scope between two global labels: each global label starts one.
  std::uint32_t scope_ = 0;
  /// The scope that local names in the expression being evaluated belong to.
  std::uint32_t lookupScope_ = 0;
  bool inEqu_ = false;                 ///< an EQU is being worked out: it may not name local labels
  std::deque<std::string> localNames_; ///< the table's names of local labels
  std::uint32_t scopeCount_ = 0;       ///< scopes started so far
  std::vector<std::uint8_t> base_;     ///< BASE: the image the regions patch
  std::uint32_t baseStart_ = 0;

  // Macros and repeat blocks: the lines between MACRO and ENDM, REPT and ENDR are recorded, not
  // laid out; a macro's are laid out at each use, a repeat block's at its ENDR.
  enum class Recording : std::uint8_t { none, macro, rept };
  void beginRecording(Recording kind, std::uint32_t lineIndex);
  Recording recording_ = Recording::none;
  std::uint32_t recordingLine_ = 0;  ///< the MACRO or REPT line
  std::uint32_t recordingDepth_ = 0; ///< blocks opened inside the recorded one
  std::uint32_t repeatCount_ = 0;
  std::string recordingName_;
  std::vector<std::string> recordingParams_;
  std::vector<BodyLine> recordingBody_;
  std::map<std::string, Macro, std::less<>> macros_;
  std::size_t expansionDepth_ = 0;
  bool beyondReported_ = false;

  SymbolTable symbols_;
  std::vector<std::uint32_t> equOrder_; ///< the pending EQUs, in the order of their lines
  /// Definitions read and not yet entered in the table; see enterDefinitions.
  LargeVector<Definition> definitions_;
  std::vector<Definition> redefinitions_;
  std::vector<std::string_view> expressions_; ///< of the pending EQUs
  std::deque<std::string> copies_; ///< EQU expressions without their blanks, where they had some
  // What the last evaluation met; the names are symbol indexes.
  std::string missingName_;                     ///< a name no definition has
  std::string unknownName_;                     ///< the first name without a value
  bool brokenName_ = false;                     ///< a name whose own definition failed
  std::uint32_t waitingOn_ = SymbolTable::none; ///< a pending name
  std::uint32_t cycleAt_ = SymbolTable::none;   ///< a name being worked out, met again
  std::vector<std::uint32_t> settling_;
  std::vector<std::uint32_t> blocked_;

  std::string readFailure_; ///< why the last file named was not read
  bool readFailureWasMissing_ = true;
  std::size_t includeDepth_ = 0;
  bool stopped_ = false; ///< reading ended early: no further line is read
  bool skipping_ = false;
  std::vector<bool> savedSkipping_;
  std::vector<std::uint32_t> openSectionLines_; ///< the IF lines of the open sections
  std::vector<bool> sectionHadElse_;            ///< of the open sections

  std::vector<std::uint8_t> bytes_; ///< all regions, one after the other
  std::vector<std::pair<std::uint32_t, std::string>> lineErrors_; ///< by line index
};

inline std::optional<std::uint32_t> SourceNames::valueOf(std::string_view name) const {
  return assembler_.valueOf(name);
}

inline std::optional<std::uint32_t> SourceNames::currentAddress() const {
  return assembler_.here();
}

/// Macro uses and repeat blocks open at once.
constexpr std::size_t maxExpansionDepth = 64;

/// A local label's name has at most this many characters after its dot.
constexpr std::size_t maxLocalNameLength = 12;
/// A name of the table as the source writes it: a local label's without its scope.
std::string sourceName(std::string_view tableName);
/// The table's name of a local label (with its dot) in a scope.
std::string localKey(std::string_view local, std::uint32_t scope);

/// The message for a label or EQU name that is no name: one too long says the limit.
std::string badNameText(std::string_view name);
/// The problem an evaluator status stands for.
OperandProblem operandProblemOf(Message status);
/// The first word of label characters in the text that starts with no digit and is longer than a
/// name may be; empty without one.
std::string_view overlongName(std::string_view text);
/// The column (from 1) that at starts at in the line: where at is a view into it, or where the
/// line holds its text; else the line's first character that is no blank.
std::size_t columnOf(std::string_view line, std::string_view at);
/// The part of text that is name, where text holds it; else text.
std::string_view partNaming(std::string_view text, std::string_view name);
/// "$" or "&H" with one to eight hex digits: an address of the source that may exceed 16 bits,
/// as relative targets below 0 or above $FFFF are written.
std::optional<std::uint32_t> wideHexNumber(std::string_view text);

} // namespace asmcore
