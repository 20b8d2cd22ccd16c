// Source reading: the files, INCLUDE and the IF sections, which decide the lines the first
// pass sees; and the errors, which name a line read.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler_core.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace asmcore {

std::size_t columnOf(std::string_view line, std::string_view at) {
  const std::less<const char *> before;
  if (at.data() != nullptr && !before(at.data(), line.data()) &&
      !before(line.data() + line.size(), at.data()))
    return static_cast<std::size_t>(at.data() - line.data()) + 1;
  if (!at.empty()) {
    if (const std::size_t found = line.find(at); found != std::string_view::npos) return found + 1;
  }
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? 1 : first + 1;
}

std::string_view partNaming(std::string_view text, std::string_view name) {
  const std::size_t found = name.empty() ? std::string_view::npos : text.find(name);
  return found == std::string_view::npos ? text : text.substr(found, name.size());
}

void Assembler::report(Severity severity, std::uint32_t lineIndex, const std::string &text,
                       std::string_view at) {
  const bool asError = severity == Severity::error || options_.warningsAreErrors;
  ++(asError ? result_.errorCount : result_.warningCount);
  if ((asError ? result_.errorCount : result_.warningCount) > maxReportedErrors) return;
  const LineRef &line = lines_[lineIndex];
  const std::size_t column = columnOf(line.text, at);
  std::string message = fileNames_[line.file];
  message += ':';
  appendDecimal(message, line.number);
  message += ':';
  appendDecimal(message, static_cast<std::uint32_t>(column));
  message += asError ? ": error: " : ": warning: ";
  message += text;
  if (severity == Severity::warning && asError) message += " [-Werror]";
  message += '\n';
  message += line.text;
  message += '\n';
  // The caret under the column: the blanks before it copied, so that tabs line up.
  for (std::size_t i = 0; i + 1 < column; ++i)
    message += i < line.text.size() && line.text[i] == '\t' ? '\t' : ' ';
  message += "^\n";
  lineErrors_.emplace_back(lineIndex, std::move(message));
}

// The reason a file was not read: that of the first place tried, unless a later place holds a
// file of the name that could not be read either.
void Assembler::noteReadFailure(bool first) {
  if (first || (readFailureWasMissing_ && !files_.readFailureWasMissing())) {
    readFailure_ = files_.readFailure();
    readFailureWasMissing_ = files_.readFailureWasMissing();
    if (readFailure_.empty()) readFailure_ = "cannot read the file";
  }
}

std::vector<std::string> Assembler::placesOf(const std::string &name,
                                             std::uint32_t lineIndex) const {
  if (name.empty() || name.front() == '/') return {name};
  std::vector<std::string> places;
  const std::string &naming = fileNames_[lines_[lineIndex].file];
  const std::size_t slash = naming.rfind('/');
  if (slash != std::string::npos) places.push_back(naming.substr(0, slash + 1) + name);
  // The working folder is the naming file's own where its name has no folder.
  if (slash == std::string::npos) places.push_back(name);
  for (const std::string &folder : options_.includeFolders)
    places.push_back(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name);
  // Then the name as it is, from the working folder, as before there were -I folders.
  if (slash != std::string::npos) places.push_back(name);
  return places;
}

const SourceText *Assembler::readPlace(const std::string &place) {
  std::optional<SourceText> text = files_.readText(place, memory_);
  if (!text) return nullptr;
  result_.filesRead.push_back({place, result_.texts.size()});
  // Deque elements stay in place, so views into earlier texts stay valid.
  return &result_.texts.emplace_back(std::move(*text));
}

const SourceText *Assembler::readNamedFile(const std::string &name, std::uint32_t lineIndex,
                                           std::string &found) {
  bool first = true;
  for (const std::string &place : placesOf(name, lineIndex)) {
    if (const SourceText *text = readPlace(place)) {
      found = place;
      return text;
    }
    noteReadFailure(first);
    first = false;
  }
  found = name;
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> Assembler::readNamedPicture(const std::string &name,
                                                                     std::uint32_t lineIndex,
                                                                     std::string &problem) {
  std::string firstProblem;
  for (const std::string &place : placesOf(name, lineIndex)) {
    std::optional<std::vector<std::uint8_t>> picture = files_.readPicture(place, problem);
    if (picture) result_.filesRead.push_back({place});
    // A file that is there but no picture ends the search.
    if (picture || !files_.readFailureWasMissing()) return picture;
    if (firstProblem.empty()) firstProblem = problem;
  }
  problem = firstProblem;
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
    const SourceText *text = nullptr;
    if (source) {
      text = readPlace(name);
      noteReadFailure(true);
    } else {
      text = readNamedFile(name, includeLine, found);
    }
    if (!text) {
      if (source) {
        // The source itself: reported without a line.
        ++result_.errorCount;
        result_.messages.push_back(name + ": error: cannot read the source file: " + readFailure_ +
                                   "\n");
      } else {
        error(includeLine, "cannot read INCLUDE file " + name + ": " + readFailure_,
              partNaming(lines_[includeLine].text, name));
      }
      return;
    }
    content = std::string_view(text->data(), text->size());
    textOf_.emplace(key, std::make_pair(content, found));
  }
  // An end-of-file mark (Ctrl-Z) ends the text, as in the symbol file.
  content = content.substr(0, content.find('\x1A'));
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
    error(line.lineIndex, "INCLUDE needs a file name in parentheses",
          operands.empty() ? line.word : std::string_view(operands[0]));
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
    if (savedSkipping_.size() >= maxConditionalDepth) {
      error(lineIndex, "IF sections nested too deeply");
      return;
    }
    // An IF in error still opens its section (read as taken), so that its ELSE and ENDIF pair.
    if (splitOperand(line)) {
      openSection(true, lineIndex);
      return;
    }
    if (operands.size() != 1) {
      error(lineIndex, "IF takes one operand",
            operands.empty() ? line.word : std::string_view(operands[0]));
      openSection(true, lineIndex);
      return;
    }
    // The condition is worked out even in a skipped section, as the symbol file does.
    const OperandValue condition = tryEvaluate(operands[0]);
    if (condition.problem != OperandProblem::none || !condition.undefined) {
      if (condition.problem != OperandProblem::none) evaluate(operands[0], lineIndex);
      openSection(condition.problem != OperandProblem::none || condition.value != 0, lineIndex);
      return;
    }
    // A name not known yet: the condition is assumed, and worked out again at the end of the
    // pass, when every name is known.
    ForwardCondition &forward = forwardConditions_.emplace_back();
    forward.line = lineIndex;
    forward.text = operands[0];
    forward.here = here_;
    forward.scope = lookupScope_;
    forward.decides = !skipping_;
    forward.firstUnknown = unknownName_;
    forward.holds = assumedCondition(operands[0]);
    openSection(forward.holds, lineIndex);
    return;
  }
  // An operand is an error, and the line still ends or turns its section.
  if (!operands.empty()) error(lineIndex, "ELSE and ENDIF take no operand", operands[0]);
  if (savedSkipping_.empty()) {
    error(lineIndex,
          line.directive == Directive::elseSection ? "ELSE without IF" : "ENDIF without IF");
    return;
  }
  if (line.directive == Directive::elseSection) {
    // A second ELSE would read the first part's lines again; the section stays as it is.
    if (sectionHadElse_.back()) {
      const LineRef &at = lines_[openSectionLines_.back()];
      error(lineIndex,
            "a second ELSE for the IF at " + fileNames_[at.file] + ":" + std::to_string(at.number));
      return;
    }
    sectionHadElse_.back() = true;
    if (!savedSkipping_.back()) skipping_ = !skipping_;
  } else {
    skipping_ = savedSkipping_.back();
    savedSkipping_.pop_back();
    openSectionLines_.pop_back();
    sectionHadElse_.pop_back();
  }
}

} // namespace asmcore

namespace asmcore {

// A section whose lines are read when the condition holds (and the enclosing ones are read).
void Assembler::openSection(bool condition, std::uint32_t lineIndex) {
  savedSkipping_.push_back(skipping_);
  openSectionLines_.push_back(lineIndex);
  sectionHadElse_.push_back(false);
  if (!skipping_) skipping_ = !condition;
}

// IFDEF NAME, IFNDEF NAME: whether a line before this one defines the name.
void Assembler::definedLine(const LineParts &line) {
  if (savedSkipping_.size() >= maxConditionalDepth) {
    error(line.lineIndex, "IF sections nested too deeply");
    return;
  }
  // A line in error still opens its section (read as taken), so that its ELSE and ENDIF pair.
  if (splitOperand(line)) {
    openSection(true, line.lineIndex);
    return;
  }
  const std::vector<std::string> operands = splitOperands(line.operandText);
  const std::string_view word = line.directive == Directive::ifdef ? "IFDEF" : "IFNDEF";
  if (operands.size() != 1 || checkLabelName(operands[0]) != Message::ok) {
    error(line.lineIndex, std::string(word) + " takes one name",
          operands.empty() ? line.word : std::string_view(operands[0]));
    openSection(true, line.lineIndex);
    return;
  }
  if (!definitions_.empty()) enterDefinitions();
  const std::uint32_t index = symbols_.find(operands[0]);
  const bool defined = index != SymbolTable::none;
  if (defined) symbols_[index].used = true;
  openSection(defined == (line.directive == Directive::ifdef), line.lineIndex);
}

} // namespace asmcore
