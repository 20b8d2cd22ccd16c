// Source reading: the files, INCLUDE and the IF sections, which decide the lines the first
// pass sees; and the errors, which name a line read.

#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler_core.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace asmcore {

void Assembler::error(std::uint32_t lineIndex, const std::string &text) {
  ++result_.errorCount;
  if (result_.errorCount > maxReportedErrors) return;
  const LineRef &line = lines_[lineIndex];
  std::string message = fileNames_[line.file];
  message += ':';
  appendDecimal(message, line.number);
  message += ": error: ";
  message += text;
  message += "\n ";
  message += line.text;
  message += '\n';
  lineErrors_.emplace_back(lineIndex, std::move(message));
}

std::optional<SourceText> Assembler::readNamedFile(const std::string &name, std::uint32_t lineIndex,
                                                   std::string &found) {
  found = name;
  std::optional<SourceText> text = files_.readText(name);
  if (text || name.empty() || name.front() == '/') return text;
  const std::string &including = fileNames_[lines_[lineIndex].file];
  const std::size_t slash = including.rfind('/');
  if (slash != std::string::npos) {
    found = including.substr(0, slash + 1) + name;
    text = files_.readText(found);
    if (text) return text;
  }
  for (const std::string &folder : options_.includeFolders) {
    found = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    text = files_.readText(found);
    if (text) return text;
  }
  found = name;
  return std::nullopt;
}

void Assembler::readFile(const std::string &name, std::uint32_t includeLine) {
  const bool source = includeDepth_ == 0;
  std::string found = name;
  // A file included again (the same name from the same folder) is held once.
  std::string key = name;
  if (!source) {
    const std::string &including = fileNames_[lines_[includeLine].file];
    key += '\n';
    key += including.substr(0, including.rfind('/') + 1);
  }
  std::string_view content;
  if (auto known = textOf_.find(key); known != textOf_.end()) {
    content = known->second.first;
    found = known->second.second;
  } else {
    std::optional<SourceText> text =
        source ? files_.readText(name) : readNamedFile(name, includeLine, found);
    if (!text) {
      if (source) {
        // The source itself: reported without a line.
        ++result_.errorCount;
        result_.errors.push_back(name + ": error: cannot read the source file\n");
      } else {
        error(includeLine, "cannot read INCLUDE file " + name);
      }
      return;
    }
    result_.texts.push_back(std::move(*text));
    // Deque elements stay in place, so views into earlier texts stay valid.
    content = std::string_view(result_.texts.back().data(), result_.texts.back().size());
    textOf_.emplace(key, std::make_pair(content, found));
  }
  const auto fileIndex = static_cast<std::uint32_t>(fileNames_.size());
  if (source) sourceFile_ = fileIndex;
  fileNames_.push_back(found);
  // Room for the lines at once, guessed from the size (the disassembler's lines are longer than
  // 16 bytes), so that the lists are seldom copied as they grow.
  const std::size_t lineCount = lines_.size() + content.size() / 16 + 1;
  if (lineCount > lines_.capacity()) {
    const std::size_t room = std::max(lineCount, 2 * lines_.capacity());
    // A line gives at most one statement and defines at most one name.
    lines_.reserve(room);
    statements_.reserve(room);
    symbols_.reserve(room);
    definitions_.reserve(room);
  }
  layOutLines(fileIndex, content);
}

void Assembler::includeLine(const LineParts &line) {
  const std::vector<std::string> operands = splitOperands(line.operandText);
  if (operands.size() != 1 || operands[0].size() < 3 || operands[0].front() != '(' ||
      operands[0].back() != ')') {
    error(line.lineIndex, "INCLUDE needs a file name in parentheses");
    return;
  }
  if (includeDepth_ >= maxIncludeDepth) {
    error(line.lineIndex, "INCLUDE files nested more than " + std::to_string(maxIncludeDepth) +
                              " deep; reading stops here");
    stopped_ = true;
    return;
  }
  ++includeDepth_;
  readFile(operands[0].substr(1, operands[0].size() - 2), line.lineIndex);
  --includeDepth_;
}

void Assembler::conditionalLine(const LineParts &line) {
  const std::vector<std::string> operands = splitOperands(line.operandText);
  const std::uint32_t lineIndex = line.lineIndex;
  if (line.directive == Directive::ifSection) {
    if (operands.size() != 1) {
      error(lineIndex, "IF takes one operand");
      return;
    }
    if (savedSkipping_.size() >= maxConditionalDepth) {
      error(lineIndex, "IF sections nested too deeply");
      return;
    }
    // The condition is worked out even in a skipped section, as the symbol file does.
    const Evaluated condition = evaluate(operands[0], lineIndex, true);
    openSection(!condition.ok || condition.value != 0, lineIndex);
    return;
  }
  if (!operands.empty()) {
    error(lineIndex, "ELSE and ENDIF take no operand");
    return;
  }
  if (savedSkipping_.empty()) {
    error(lineIndex,
          line.directive == Directive::elseSection ? "ELSE without IF" : "ENDIF without IF");
    return;
  }
  if (line.directive == Directive::elseSection) {
    if (!savedSkipping_.back()) skipping_ = !skipping_;
  } else {
    skipping_ = savedSkipping_.back();
    savedSkipping_.pop_back();
    openSectionLines_.pop_back();
  }
}

} // namespace asmcore

namespace asmcore {

// A section whose lines are read when the condition holds (and the enclosing ones are read).
void Assembler::openSection(bool condition, std::uint32_t lineIndex) {
  savedSkipping_.push_back(skipping_);
  openSectionLines_.push_back(lineIndex);
  if (!skipping_) skipping_ = !condition;
}

// IFDEF NAME, IFNDEF NAME: whether a line before this one defines the name.
void Assembler::definedLine(const LineParts &line) {
  const std::vector<std::string> operands = splitOperands(line.operandText);
  const std::string_view word = line.directive == Directive::ifdef ? "IFDEF" : "IFNDEF";
  if (operands.size() != 1 || checkLabelName(operands[0]) != kOk) {
    error(line.lineIndex, std::string(word) + " takes one name");
    return;
  }
  if (savedSkipping_.size() >= maxConditionalDepth) {
    error(line.lineIndex, "IF sections nested too deeply");
    return;
  }
  if (!definitions_.empty()) enterDefinitions();
  const bool defined = symbols_.find(operands[0]) != SymbolTable::none;
  openSection(defined == (line.directive == Directive::ifdef), line.lineIndex);
}

} // namespace asmcore
