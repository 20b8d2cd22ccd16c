// The first pass: each line read is cut into its parts, handed to its directive's handler, and
// laid out: ORG regions, the addresses and sizes of the statements, the labels.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/assembler_core.h"
#include "asm/operand_fields.h"
#include "cpu/instruction.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace asmcore {

// Every line is laid out as soon as it is read: an INCLUDE reads its file at its own line.
void Assembler::layOutLines(std::uint32_t fileIndex, std::string_view content) {
  // Line numbers count from 1 within this content, and lineIndex is taken before the push so it
  // names the entry just added. stopped_ is shared, so once it is set inside an included file the
  // outer loops end too.
  std::uint32_t number = 0;
  std::size_t at = 0;
  while (at < content.size() && !stopped_) {
    // The limit is checked before a line is added; the error names the last line kept.
    if (lines_.size() >= maxSourceLines) {
      error(static_cast<std::uint32_t>(lines_.size() - 1),
            "more than " + std::to_string(maxSourceLines) + " lines read; reading stops here");
      stopped_ = true;
      break;
    }
    // A last line without a newline runs to the end; a newline as the final character adds no
    // empty line, because at then equals the content's size.
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(at, end - at);
    // A carriage return before the newline is dropped, so CRLF text splits as LF text does.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    const auto lineIndex = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back({fileIndex, ++number, line});
    firstPassLine(lineIndex);
  }
}

// Adds and lays out one line whose file and number the caller gives, with no splitting and no line
// limit.
void Assembler::layOutLine(std::uint32_t file, std::uint32_t number, std::string_view text) {
  const auto lineIndex = static_cast<std::uint32_t>(lines_.size());
  lines_.push_back({file, number, text});
  firstPassLine(lineIndex);
}

void Assembler::firstPassLine(std::uint32_t lineIndex) {
  // here_ keeps the address at the start of this line, and lookupScope_ starts from the scope
  // before any label of the line opens a new one.
  here_ = cursor_;
  lookupScope_ = scope_;
  SourceLine line;
  const LineProblem problem = splitSourceLine(lines_[lineIndex].text, line);
  if (problem != LineProblem::none) {
    // While skipping, a line that cannot be split is dropped without an error.
    if (!skipping_) error(lineIndex, std::string(describe(problem)), line.rest);
    return;
  }

  // Which word is the line's: "NAME:", "NAME EQU", a label without colon at column 0 before
  // a word, or the word itself.
  std::string_view label;
  std::string_view word = line.lead;
  std::string_view operandText = line.rest;
  if (line.leadColon) {
    label = line.lead;
    word = line.second;
    operandText = line.afterSecond;
  } else if (!line.lead.empty()) {
    const std::string_view second = line.second;
    // Only EQU and the area words, of two or three letters, make the lead word a name.
    const Directive secondDirective = second.size() <= 3 ? directiveOf(second) : Directive::none;
    // Only a word at column 0 before another word needs the look at the tables.
    const auto leadIsWord = [&] {
      return directiveOf(line.lead) != Directive::none || rowOfMnemonic(line.lead) != nullptr ||
             (!macros_.empty() && macros_.contains(line.lead));
    };
    // Examples: "LOOP: NOP" gives label LOOP and word NOP; "SIZE EQU 4" gives label SIZE and word
    // EQU; "LOOP NOP" at column 0 takes LOOP as a label only when LOOP is no directive, mnemonic
    // or macro; "NOP" alone keeps NOP as the word.
    if (secondDirective == Directive::equ || secondDirective == Directive::area ||
        (line.leadAtColumn0 && !second.empty() && !leadIsWord())) {
      label = line.lead;
      word = second;
      operandText = line.afterSecond;
    }
  }
  const Directive directive = directiveOf(word);
  // While recording, every line, even one with a label or one that would be skipped, goes to
  // recordLine with its directive and is not laid out.
  if (recording_ != Recording::none) {
    recordLine(lineIndex, directive);
    return;
  }
  // Most lines are instructions: their row (taking a label, not read while skipping) is known
  // without the look into the table, and they are laid out here, without the call through it.
  const DirectiveRow *row = directive == Directive::none ? nullptr : &directiveRow(directive);
  // Only directives whose row sets whenSkipping run inside a skipped section; every other line,
  // instructions included, is dropped there.
  if (row == nullptr || !row->whenSkipping) {
    if (skipping_) return;
    // A line holding only a label, as "LOOP:", defines it at the current address; anything else
    // without a word is an error.
    if (word.empty()) {
      if (const std::size_t at = operandText.find_first_not_of(" \t");
          at != std::string_view::npos) {
        error(lineIndex, "expected a label, a directive or a mnemonic", operandText.substr(at));
        return;
      }
      if (!label.empty()) defineLabel(label, lineIndex);
      return;
    }
  }
  const LineParts parts{label, word, operandText, lineIndex, directive};
  // The macros are searched before the mnemonic table, so a macro named like a mnemonic is
  // expanded in its place.
  if (row == nullptr) {
    if (!macros_.empty()) {
      if (const auto macro = macros_.find(word); macro != macros_.end()) {
        expandMacro(parts, macro->second);
        return;
      }
    }
    layOutInstruction(parts);
    return;
  }
  if (row->label == LabelUse::refused && !label.empty()) {
    const bool ifWord = directive == Directive::ifSection || directive == Directive::elseSection ||
                        directive == Directive::endifSection;
    error(lineIndex,
          ifWord ? "IF, ELSE and ENDIF take no label" : std::string(row->word) + " takes no label",
          label);
    // The line still does its work without the label, so that a section or block it opens or
    // closes stays paired with its end.
    (this->*row->handler)(LineParts{{}, word, operandText, lineIndex, directive});
    return;
  }
  (this->*row->handler)(parts);
}

// The local name without its dot, a byte no name holds, and the scope in three bytes: at most
// sixteen bytes, as every name of the table.
std::string localKey(std::string_view local, std::uint32_t scope) {
  // Example: ".loop" in scope 5 gives "loop", the byte $FF, then $00 $00 $05; only the low 24 bits
  // of the scope are kept.
  std::string name(local.substr(1));
  name += '\xFF';
  for (int shift = 16; shift >= 0; shift -= 8)
    name += static_cast<char>((scope >> shift) & 0xFF);
  return name;
}

std::string sourceName(std::string_view tableName) {
  // "loop", $FF, $00 $00 $05 gives ".loop" with the scope dropped; a name without the $FF byte
  // comes back as it stands.
  const std::size_t mark = tableName.find('\xFF');
  if (mark == std::string_view::npos) return std::string(tableName);
  return "." + std::string(tableName.substr(0, mark));
}

std::string_view Assembler::scopedName(std::string_view local, std::uint32_t scope) {
  // The key is kept in localNames_, and the returned view points into that kept string, not into
  // the temporary.
  return localNames_.emplace_back(localKey(local, scope));
}

// Names reach defineLabel and defineName as words of label characters (and a leading dot).
void Assembler::defineLabel(std::string_view name, std::uint32_t lineIndex) {
  // A local label neither opens nor changes the scope; it is stored under its scoped key with the
  // cursor as its value.
  if (name.starts_with('.')) {
    if (name.size() - 1 > maxLocalNameLength) {
      error(lineIndex,
            "local label " + std::string(name) + " longer than " +
                std::to_string(maxLocalNameLength) + " characters after its dot",
            name);
      return;
    }
    if (!inRegion_) {
      error(lineIndex, "label " + std::string(name) + " before the first ORG", name);
      return;
    }
    definitions_.push_back({scopedName(name, scope_), lineIndex, true, cursor_, {}});
    return;
  }
  // Every global label opens a new scope before its name or region is checked, so local labels
  // after a rejected global label still do not fall into the scope of the one before it.
  scope_ = ++scopeCount_;
  if (checkLabelNameOfLabelCharacters(name) != Message::ok) {
    error(lineIndex, badNameText(name), name);
    return;
  }
  if (!inRegion_) {
    error(lineIndex, "label " + std::string(name) + " before the first ORG", name);
    return;
  }
  // The third field is true here and false for the names of defineName; the value is the cursor at
  // this line.
  definitions_.push_back({name, lineIndex, true, cursor_, {}});
}

std::string_view Assembler::withoutBlanks(std::string_view text) {
  // Leading and trailing blanks are cut from the view itself; only when a blank remains inside is
  // a copy made in copies_.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  if (std::none_of(text.begin(), text.end(), blank)) return text;
  std::string &kept = copies_.emplace_back();
  bool quoted = false;
  // Outside quotes blanks go, inside they stay: 1 + "a b" becomes 1+"a b".
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted || !blank(c)) kept.push_back(c);
  }
  return kept;
}

void Assembler::defineName(std::string_view name, std::string_view expression,
                           std::uint32_t lineIndex) {
  if (checkLabelNameOfLabelCharacters(name) != Message::ok) {
    error(lineIndex, badNameText(name), name);
    return;
  }
  // Blanks outside quotes go; a string keeps its own.
  const std::string_view text = withoutBlanks(expression);
  if (text.empty()) {
    error(lineIndex, "EQU without a value", name);
    return;
  }
  // A copy was made: there were blanks inside, which may split the value.
  const std::less<const char *> before;
  // std::less orders even pointers into different objects; a view that does not start inside the
  // expression's bytes must be the copy.
  if (before(text.data(), expression.data()) ||
      !before(text.data(), expression.data() + expression.size())) {
    if (const std::string_view trailing = trailingText(expression); !trailing.empty()) {
      error(lineIndex, "trailing text \"" + std::string(trailing) + "\" after the operand",
            trailing);
      return;
    }
  }
  // The value is stored as text with the current cursor; it is not evaluated here.
  definitions_.push_back({name, lineIndex, false, cursor_, text});
}

void Assembler::startRegion(std::uint32_t address, std::uint32_t lineIndex) {
  // Clearing inRegion_ makes later bytes and labels report a missing ORG until a valid ORG comes.
  if (address >= addressSpace) {
    error(lineIndex, "ORG " + hexText(address) + " beyond $FFFF");
    inRegion_ = false;
    return;
  }
  // Each ORG opens a region of size 0 that addStatement grows; beyondReported_ is reset so the
  // first overflow of this region is reported again.
  regions_.push_back({address, 0, lineIndex, 0});
  inRegion_ = true;
  cursor_ = address;
  beyondReported_ = false;
}

std::optional<std::uint32_t> Assembler::sizeOf(StatementKind kind,
                                               std::span<const std::string_view> operands,
                                               std::uint32_t lineIndex) {
  if (operands.empty()) {
    error(lineIndex, "missing operand");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (operands[i].empty()) {
      // Where the empty operand is: at the comma after the operand before it.
      error(lineIndex, "empty operand",
            i == 0 ? std::string_view()
                   : std::string_view(operands[i - 1].data() + operands[i - 1].size(), 0));
      return std::nullopt;
    }
  }
  switch (kind) {
  case StatementKind::db: {
    std::uint32_t size = 0;
    // Example: DB "AB",3 sizes to 2 + 1 = 3 bytes: a string takes one byte per character between
    // its quotes, any other operand one byte.
    for (const std::string_view operand : operands) {
      const bool string = operand.size() >= 2 && operand.front() == '"' && operand.back() == '"';
      if (string && operand.size() == 2) {
        error(lineIndex, "empty string", operand);
        return std::nullopt;
      }
      if (string && operand.substr(1, operand.size() - 2).find('"') != std::string_view::npos) {
        error(lineIndex, "a double quote inside a string (write it as $22)",
              operand.substr(operand.find('"', 1)));
        return std::nullopt;
      }
      size += string ? static_cast<std::uint32_t>(operand.size() - 2) : 1;
    }
    return size;
  }
  // DW takes two bytes per operand; DL exactly a byte and an address, three bytes.
  case StatementKind::dw:
    return static_cast<std::uint32_t>(2 * operands.size());
  case StatementKind::dl:
    if (operands.size() != 2) {
      error(lineIndex, "DL takes a byte and an address", operands[0]);
      return std::nullopt;
    }
    return 3;
  default:
    return 0;
  }
}

void Assembler::addStatement(Statement statement) {
  // START statements take no address or bytes and are kept apart, even outside any region.
  if (statement.kind == StatementKind::start) {
    startStatements_.push_back(std::move(statement));
    return;
  }
  if (!inRegion_) {
    error(statement.line, "no ORG before the first byte");
    return;
  }
  statement.address = cursor_;
  // The end is summed in 64 bits so it cannot wrap. Example, with addressSpace $10000 as the
  // messages give: cursor $FFFE plus 4 bytes ends at $10002, reported as $10001, and the statement
  // is dropped with the cursor unchanged.
  const std::uint64_t end = std::uint64_t{cursor_} + statement.size;
  if (end > addressSpace) {
    // Only the first overflow of a region is reported; later ones there are dropped silently.
    if (!beyondReported_)
      error(statement.line,
            "address beyond $FFFF (" +
                hexText(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - 1, 0xFFFFFFFFu))) +
                ")");
    beyondReported_ = true;
    return;
  }
  cursor_ = static_cast<std::uint32_t>(end);
  // inRegion_ is set only after startRegion pushes a region, so regions_.back() is the region the
  // cursor is in.
  regions_.back().size += statement.size;
  statement.region = static_cast<std::uint32_t>(regions_.size() - 1);
  statements_.push_back(std::move(statement));
}

bool Assembler::splitOperand(const LineParts &line) {
  // Returns true, after reporting it, when text follows the operands; the callers then stop.
  const std::string_view trailing = trailingText(line.operandText);
  if (trailing.empty()) return false;
  error(line.lineIndex, "trailing text \"" + std::string(trailing) + "\" after the operand",
        trailing);
  return true;
}

std::optional<Statement> Assembler::beginStatement(const LineParts &line) {
  // The label is defined first, at the cursor before this statement's bytes, and a global label
  // opens its scope before scope_ is recorded, so the statement's operands look up locals in the
  // new scope.
  if (!line.label.empty()) defineLabel(line.label, line.lineIndex);
  Statement statement;
  statement.line = line.lineIndex;
  statement.scope = scope_;
  lookupScope_ = scope_;
  // The operands go to the shared operands_ list; the statement keeps the index of its first and
  // their count. On trailing text the label stays defined and the operands stay appended.
  statement.firstOperand = static_cast<std::uint32_t>(operands_.size());
  // A file name may hold blanks.
  if (operands_.append(line.operandText) && line.directive != Directive::incbin &&
      splitOperand(line))
    return std::nullopt;
  statement.operandCount = static_cast<std::uint32_t>(operands_.size() - statement.firstOperand);
  return statement;
}

void Assembler::instructionLine(const LineParts &line) {
  layOutInstruction(line);
}

void Assembler::layOutInstruction(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  const std::span<const std::string_view> operands = operandsOf(statement);
  const OpcodeEntry *row = rowOfMnemonic(line.word);
  // The label was defined by beginStatement, so it stays even when the mnemonic is unknown or its
  // operand count is wrong.
  if (row == nullptr) {
    error(line.lineIndex, "unknown mnemonic " + std::string(line.word), line.word);
    return;
  }
  const int expected = operandCount(*row);
  if (static_cast<int>(operands.size()) != expected) {
    error(line.lineIndex,
          std::string(row->mnemonic) + " takes " + std::to_string(expected) +
              (expected == 1 ? " operand" : " operands"),
          operands.empty() ? line.word : operands[0]);
    return;
  }
  statement.kind = StatementKind::instruction;
  statement.row = row;
  // The size is the row's length, known without evaluating any operand, so the cursor can move on
  // in this pass.
  statement.size = row->length;
  addStatement(statement);
}

void Assembler::orgLine(const LineParts &line) {
  if (splitOperand(line)) return;
  const std::vector<std::string> operands = splitOperands(line.operandText);
  if (operands.size() != 1) {
    error(line.lineIndex, "ORG takes one address",
          operands.empty() ? line.word : std::string_view(operands[0]));
    return;
  }
  const Evaluated address = evaluate(operands[0], line.lineIndex, true);
  // An address that cannot be evaluated closes the region, so bytes up to the next ORG are refused
  // instead of landing at the old cursor.
  if (!address.ok) {
    inRegion_ = false;
    return;
  }
  startRegion(address.value, line.lineIndex);
  // The label is defined after the region starts, so it takes the ORG's address.
  if (!line.label.empty()) defineLabel(line.label, line.lineIndex);
}

void Assembler::startLine(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  if (statement.operandCount != 1) {
    error(line.lineIndex, "START takes one address",
          statement.operandCount == 0 ? line.word : operandsOf(statement)[0]);
    return;
  }
  statement.kind = StatementKind::start;
  addStatement(statement);
}

void Assembler::equLine(const LineParts &line) {
  // The name comes from the label slot: firstPassLine puts the lead word there when the second
  // word is EQU.
  if (line.label.empty()) {
    error(line.lineIndex, "EQU without a name", line.word);
    return;
  }
  defineName(line.label, line.operandText, line.lineIndex);
}

void Assembler::dataLine(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  // Any directive other than DB and DW is taken as DL here.
  statement.kind = line.directive == Directive::db   ? StatementKind::db
                   : line.directive == Directive::dw ? StatementKind::dw
                                                     : StatementKind::dl;
  const std::optional<std::uint32_t> size =
      sizeOf(statement.kind, operandsOf(statement), line.lineIndex);
  if (!size) return;
  statement.size = *size;
  addStatement(statement);
}

void Assembler::incbinLine(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  const std::span<const std::string_view> operands = operandsOf(statement);
  // A name in double quotes means raw file bytes; otherwise the name must be in parentheses.
  if (!operands.empty() && operands[0].starts_with('"')) {
    rawIncbin(statement, line.lineIndex);
    return;
  }
  // Three characters at least: two parentheses and a name of one character or more.
  if (operands.size() != 1 || operands[0].size() < 3 || operands[0].front() != '(' ||
      operands[0].back() != ')') {
    error(line.lineIndex, "INCBIN needs a file name in parentheses",
          operands.empty() ? line.word : operands[0]);
    return;
  }
  const std::string name(operands[0].substr(1, operands[0].size() - 2));
  std::string why;
  std::optional<std::vector<std::uint8_t>> picture = readNamedPicture(name, line.lineIndex, why);
  if (!picture) {
    error(line.lineIndex, "INCBIN " + name + ": " + why, operands[0].substr(1));
    return;
  }
  if (picture->empty()) {
    error(line.lineIndex, "INCBIN " + name + ": the picture holds no bytes", operands[0].substr(1));
    return;
  }
  statement.kind = StatementKind::incbin;
  // The size is capped at addressSpace so it fits in 32 bits; statement.picture indexes the bytes
  // kept in pictures_.
  statement.size = static_cast<std::uint32_t>(std::min<std::size_t>(picture->size(), addressSpace));
  statement.picture = static_cast<std::uint32_t>(pictures_.size());
  pictures_.push_back(std::move(*picture));
  addStatement(statement);
}

// INCBIN "file"[,offset[,length]]: the bytes of any file, from offset on (0 without), length of
// them (all that follow without).
void Assembler::rawIncbin(Statement &statement, std::uint32_t lineIndex) {
  const std::span<const std::string_view> operands = operandsOf(statement);
  const std::string_view quoted = operands[0];
  // The quoted name needs at least one character and a closing quote; at most an offset and a
  // length may follow it.
  if (operands.size() > 3 || quoted.size() < 3 || quoted.back() != '"') {
    error(lineIndex, "INCBIN needs \"file\"[,offset[,length]]");
    return;
  }
  const std::string name(quoted.substr(1, quoted.size() - 2));
  std::string found;
  const SourceText *bytes = readNamedFile(name, lineIndex, found);
  if (!bytes) {
    error(lineIndex, "INCBIN " + name + ": cannot read the file: " + readFailure_, quoted);
    return;
  }
  std::uint32_t offset = 0;
  if (operands.size() >= 2) {
    const Evaluated value = evaluate(operands[1], lineIndex, true);
    if (!value.ok) return;
    offset = value.value;
  }
  // offset is nonzero only when a second operand was given, so operands[1] exists for this error;
  // an offset equal to the file's size leaves zero bytes.
  if (offset > bytes->size()) {
    error(lineIndex,
          "INCBIN " + name + ": offset " + std::to_string(offset) + " beyond the file's " +
              std::to_string(bytes->size()) + " bytes",
          operands[1]);
    return;
  }
  // Example: a 100-byte file at offset 40 gives 60 bytes without a length; a length of 70 is
  // refused, one of 60 or less taken.
  std::size_t length = bytes->size() - offset;
  if (operands.size() == 3) {
    const Evaluated value = evaluate(operands[2], lineIndex, true);
    if (!value.ok) return;
    if (value.value > length) {
      error(lineIndex,
            "INCBIN " + name + ": " + std::to_string(value.value) + " bytes from offset " +
                std::to_string(offset) + " run past the file's " + std::to_string(bytes->size()) +
                " bytes",
            operands[2]);
      return;
    }
    length = value.value;
  }
  statement.kind = StatementKind::incbin;
  statement.size = static_cast<std::uint32_t>(std::min<std::size_t>(length, addressSpace));
  statement.picture = static_cast<std::uint32_t>(pictures_.size());
  // Only the chosen bytes are copied, at most addressSpace of them.
  pictures_.emplace_back(bytes->begin() + offset, bytes->begin() + offset + statement.size);
  addStatement(statement);
}

// BASE "file",address: the image that the ORG regions patch; the bytes they do not give keep
// the file's.
void Assembler::baseLine(const LineParts &line) {
  if (splitOperand(line)) return;
  const std::vector<std::string> operands = splitOperands(line.operandText);
  if (operands.size() != 2 || operands[0].size() < 3 || operands[0].front() != '"' ||
      operands[0].back() != '"') {
    error(line.lineIndex, "BASE needs \"file\",address");
    return;
  }
  // base_ being non-empty marks that a BASE was read; this holds because an empty file is refused
  // below.
  if (!base_.empty()) {
    error(line.lineIndex, "a second BASE");
    return;
  }
  const std::string name = operands[0].substr(1, operands[0].size() - 2);
  const Evaluated address = evaluate(operands[1], line.lineIndex, true);
  if (!address.ok) return;
  std::string found;
  const SourceText *bytes = readNamedFile(name, line.lineIndex, found);
  if (!bytes) {
    error(line.lineIndex, "BASE " + name + ": cannot read the file: " + readFailure_, operands[0]);
    return;
  }
  // Example: 256 bytes at $FF80 would end at $10080 and are refused.
  if (bytes->empty() || address.value + bytes->size() > addressSpace) {
    error(line.lineIndex,
          "BASE " + name + ": " + std::to_string(bytes->size()) + " bytes at " +
              hexText(address.value) + " do not fit $0000-$FFFF",
          operands[1]);
    return;
  }
  base_.assign(bytes->begin(), bytes->end());
  baseStart_ = address.value;
}

// DS n[,fill]: n bytes, of the fill byte or zero. The count must be known at its line.
void Assembler::reserveLine(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  const std::span<const std::string_view> operands = operandsOf(statement);
  if (operands.empty() || operands.size() > 2) {
    error(line.lineIndex, "DS takes a count and an optional fill byte",
          operands.empty() ? line.word : operands[0]);
    return;
  }
  const Evaluated count = evaluate(operands[0], line.lineIndex, true);
  if (!count.ok) return;
  // A count of addressSpace itself passes here; addStatement then takes it only at cursor 0.
  if (count.value > addressSpace) {
    error(line.lineIndex, "DS count " + hexText(count.value) + " beyond the address space",
          operands[0]);
    return;
  }
  statement.kind = StatementKind::fill;
  statement.size = count.value;
  // picture holds no picture index for DS: 1 when a fill byte operand was given, 0 when not.
  statement.picture = operands.size() == 2 ? 1 : 0;
  addStatement(statement);
}

// ALIGN n: zero bytes up to the next multiple of n.
void Assembler::alignLine(const LineParts &line) {
  std::optional<Statement> begun = beginStatement(line);
  if (!begun) return;
  Statement &statement = *begun;
  const std::span<const std::string_view> operands = operandsOf(statement);
  if (operands.size() != 1) {
    error(line.lineIndex, "ALIGN takes one operand", operands.empty() ? line.word : operands[0]);
    return;
  }
  const Evaluated step = evaluate(operands[0], line.lineIndex, true);
  if (!step.ok) return;
  // n runs 1..addressSpace; 0 would divide by zero below.
  if (step.value == 0 || step.value > addressSpace) {
    error(line.lineIndex, "ALIGN " + hexText(step.value) + " out of range 1..$10000", operands[0]);
    return;
  }
  statement.kind = StatementKind::fill;
  // Example: cursor $4003 with ALIGN 16: $4003 % 16 is 3, so (16 - 3) % 16 gives 13 bytes, up to
  // $4010; at $4010 the outer % 16 turns 16 into 0 bytes.
  statement.size = (step.value - cursor_ % step.value) % step.value;
  addStatement(statement);
}

// Data areas of a symbol file describe the image for the disassembler; the source holds the
// bytes and the labels of those areas already.
void Assembler::areaLine(const LineParts &) {}

} // namespace asmcore
