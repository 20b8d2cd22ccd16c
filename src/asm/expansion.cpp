// Macros and repeat blocks. Their lines are recorded as they are read and laid out again, with
// the parameters replaced, at each use of a macro and at the end of a repeat block. The lines
// laid out are new lines of the source (the listing shows them), named after the line of the
// block they came from (errors point there).

#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler_core.h"
#include "cpu/instruction.h"
#include "symbols/messages.h"
#include "symbols/terms.h"

namespace asmcore {

namespace {

bool isNameCharacter(char c) {
  return isLabelCharacter(c);
}

/// The text with each whole word that is a parameter replaced by its argument.
std::string substitute(std::string_view text, const std::vector<std::string> &params,
                       const std::vector<std::string> &args) {
  if (params.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (!isNameCharacter(text[at])) {
      out += text[at++];
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && isNameCharacter(text[end]))
      ++end;
    const std::string_view word = text.substr(at, end - at);
    bool replaced = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (word == params[i]) {
        out += args[i];
        replaced = true;
        break;
      }
    }
    if (!replaced) out += word;
    at = end;
  }
  return out;
}

} // namespace

// MACRO NAME[ p1,p2...]
void Assembler::macroLine(const LineParts &line) {
  std::string_view text = line.operandText;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  std::size_t nameEnd = 0;
  while (nameEnd < text.size() && isNameCharacter(text[nameEnd]))
    ++nameEnd;
  const std::string_view name = text.substr(0, nameEnd);
  // A MACRO line in error still opens its block, so that the lines up to its ENDM are not read
  // as lines of their own; the block is dropped.
  if (name.empty() || checkLabelName(name) != Message::ok) {
    error(line.lineIndex, "MACRO needs a name");
    beginRecording(Recording::macro, line.lineIndex);
    return;
  }
  if (directiveOf(name) != Directive::none || rowOfMnemonic(name) != nullptr) {
    error(line.lineIndex, "macro " + std::string(name) + " would hide a directive or mnemonic",
          name);
    beginRecording(Recording::macro, line.lineIndex);
    return;
  }
  if (macros_.contains(name)) {
    error(line.lineIndex, "macro " + std::string(name) + " defined twice", name);
    beginRecording(Recording::macro, line.lineIndex);
    return;
  }
  std::vector<std::string> params = splitOperands(text.substr(nameEnd));
  for (const std::string &param : params) {
    if (checkLabelName(param) != Message::ok) {
      error(line.lineIndex, "bad macro parameter \"" + param + "\"",
            partNaming(text.substr(nameEnd), param));
      beginRecording(Recording::macro, line.lineIndex);
      return;
    }
  }
  beginRecording(Recording::macro, line.lineIndex);
  recordingName_ = name;
  recordingParams_ = std::move(params);
}

// Lines up to the block's end are recorded, not read; a macro without a name is dropped there,
// a repeat block of count 0 gives no line.
void Assembler::beginRecording(Recording kind, std::uint32_t lineIndex) {
  recording_ = kind;
  recordingLine_ = lineIndex;
  recordingDepth_ = 0;
  recordingName_.clear();
  recordingParams_.clear();
  recordingBody_.clear();
  repeatCount_ = 0;
}

// REPT n
void Assembler::reptLine(const LineParts &line) {
  // A REPT line in error still opens its block, with no repeat.
  beginRecording(Recording::rept, line.lineIndex);
  if (splitOperand(line)) return;
  const std::vector<std::string> operands = splitOperands(line.operandText);
  if (operands.size() != 1) {
    error(line.lineIndex, "REPT takes one count",
          operands.empty() ? line.word : std::string_view(operands[0]));
    return;
  }
  const Evaluated count = evaluate(operands[0], line.lineIndex, true);
  if (!count.ok) return;
  if (count.value > maxSourceLines) {
    error(line.lineIndex,
          "REPT count " + std::to_string(count.value) + " above " + std::to_string(maxSourceLines),
          operands[0]);
    return;
  }
  repeatCount_ = count.value;
}

// ENDM or ENDR met outside a block: the ends of recorded blocks are taken by recordLine.
void Assembler::blockEndLine(const LineParts &line) {
  error(line.lineIndex,
        line.directive == Directive::endm ? "ENDM without MACRO" : "ENDR without REPT");
}

void Assembler::recordLine(std::uint32_t lineIndex, Directive directive) {
  if (directive == Directive::macro || directive == Directive::rept) ++recordingDepth_;
  const bool end = directive == Directive::endm || directive == Directive::endr;
  if (!end || recordingDepth_ != 0) {
    if (end) --recordingDepth_;
    const LineRef &line = lines_[lineIndex];
    recordingBody_.push_back({line.file, line.number, line.text});
    return;
  }
  const Recording kind = recording_;
  recording_ = Recording::none;
  if ((kind == Recording::macro) != (directive == Directive::endm)) {
    error(lineIndex, kind == Recording::macro ? "MACRO closed by ENDR" : "REPT closed by ENDM");
    return;
  }
  if (kind == Recording::macro) {
    if (!recordingName_.empty())
      macros_[recordingName_] = {std::move(recordingParams_), std::move(recordingBody_)};
    recordingBody_.clear();
    return;
  }
  const std::vector<BodyLine> body = std::move(recordingBody_);
  recordingBody_.clear();
  if (expansionDepth_ >= maxExpansionDepth) {
    error(lineIndex,
          "macros and REPT blocks nested more than " + std::to_string(maxExpansionDepth) + " deep");
    return;
  }
  ++expansionDepth_;
  for (std::uint32_t i = 0; i < repeatCount_ && !stopped_; ++i)
    layOutBody(body, {}, {});
  --expansionDepth_;
}

void Assembler::expandMacro(const LineParts &line, const Macro &macro) {
  if (splitOperand(line)) return;
  if (!line.label.empty()) defineLabel(line.label, line.lineIndex);
  std::vector<std::string> args = splitOperands(line.operandText);
  if (args.size() != macro.params.size()) {
    error(line.lineIndex, "macro " + std::string(line.word) + " takes " +
                              std::to_string(macro.params.size()) +
                              (macro.params.size() == 1 ? " argument" : " arguments"));
    return;
  }
  if (expansionDepth_ >= maxExpansionDepth) {
    error(line.lineIndex, "macros and REPT blocks nested more than " +
                              std::to_string(maxExpansionDepth) + " deep; reading stops here");
    stopped_ = true;
    return;
  }
  // The local labels of each use are its own: the use is a scope, and the lines after it are
  // in the scope they were in.
  const std::uint32_t outerScope = scope_;
  scope_ = ++scopeCount_;
  ++expansionDepth_;
  layOutBody(macro.body, macro.params, args);
  --expansionDepth_;
  scope_ = outerScope;
}

void Assembler::layOutBody(const std::vector<BodyLine> &body,
                           const std::vector<std::string> &params,
                           const std::vector<std::string> &args) {
  // The new lines' texts, in one block that the assembly keeps (the listing points into it).
  std::vector<std::string> texts;
  texts.reserve(body.size());
  std::size_t total = 0;
  for (const BodyLine &line : body) {
    texts.push_back(substitute(line.text, params, args));
    total += texts.back().size();
  }
  SourceText &block = result_.texts.emplace_back(&memory_);
  block.reserve(total);
  for (const std::string &text : texts)
    block.insert(block.end(), text.begin(), text.end());
  std::size_t at = 0;
  for (std::size_t i = 0; i < body.size() && !stopped_; ++i) {
    if (lines_.size() >= maxSourceLines) {
      error(static_cast<std::uint32_t>(lines_.size() - 1),
            "more than " + std::to_string(maxSourceLines) + " lines read; reading stops here");
      stopped_ = true;
      break;
    }
    const std::string_view text(block.data() + at, texts[i].size());
    at += texts[i].size();
    layOutLine(body[i].file, body[i].number, text);
  }
}

// A block still open at the end of the source.
void Assembler::finishReading() {
  if (recording_ == Recording::macro) error(recordingLine_, "MACRO without ENDM");
  if (recording_ == Recording::rept) error(recordingLine_, "REPT without ENDR");
  recording_ = Recording::none;
}

} // namespace asmcore
