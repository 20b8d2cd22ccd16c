#include "asm/assembler.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "asm/assembler_core.h"

namespace asmcore {

void Assembler::run(const std::string &sourceName) {
  if (!options_.defines.empty()) {
    // The definitions of the command line, as lines of a file of their own before the source.
    std::string text;
    for (const auto &[name, value] : options_.defines)
      text += name + "\tEQU\t" + value + "\n";
    const auto fileIndex = static_cast<std::uint32_t>(fileNames_.size());
    fileNames_.push_back("-D");
    SourceText &block = result_.texts.emplace_back(text.begin(), text.end(), &memory_);
    layOutLines(fileIndex, std::string_view(block.data(), block.size()));
    firstSourceLine_ = static_cast<std::uint32_t>(lines_.size());
  }
  readFile(sourceName, 0);
  finishReading();
  enterDefinitions();
  // Each section still open is reported at its own IF.
  for (const std::uint32_t line : openSectionLines_)
    error(line, "IF without ENDIF (the source ends first)");
  resolveNames();
  if (!forwardConditions_.empty()) {
    checkForwardConditions();
    if (anotherRound_) return;
  }
  checkRedefinitions();
  secondPass();
  if (result_.errorCount == 0) {
    checkTables();
    if (options_.warnUnusedLabels) checkUnusedLabels();
  }
  if (result_.errorCount == 0) buildImage();
  if (result_.errorCount == 0 && (withListing_ || options_.symbols)) collectNames();
  if (result_.errorCount == 0 && options_.symbols) collectDataAreas();
  if (result_.errorCount == 0 && withListing_) buildListing();
  // Reported in the order of the lines read, whichever pass found them.
  std::stable_sort(lineErrors_.begin(), lineErrors_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &[line, message] : lineErrors_)
    result_.messages.push_back(std::move(message));
}

} // namespace asmcore

namespace {

/// Rounds of the first pass at most: an IF naming a later name whose condition has not settled by
/// then is an error.
constexpr int maxRounds = 8;

/// The files of the round before from the texts it kept (a source on standard input cannot be
/// read twice); pictures and files it did not read from the files themselves.
class KeptFiles final : public AssemblerFiles {
public:
  KeptFiles(AssemblerFiles &files, const Assembly &before) : files_(files), before_(before) {
    for (const FileRead &read : before.filesRead)
      if (read.text != FileRead::noText) textOf_.emplace(read.name, read.text);
  }
  std::optional<SourceText> readText(const std::string &name,
                                     std::pmr::memory_resource &memory) override {
    if (const auto kept = textOf_.find(name); kept != textOf_.end())
      return SourceText(before_.texts[kept->second], &memory);
    return files_.readText(name, memory);
  }
  std::optional<std::vector<std::uint8_t>> readPicture(const std::string &name,
                                                       std::string &problem) override {
    return files_.readPicture(name, problem);
  }
  std::string readFailure() const override { return files_.readFailure(); }
  bool readFailureWasMissing() const override { return files_.readFailureWasMissing(); }

private:
  AssemblerFiles &files_;
  const Assembly &before_;
  std::map<std::string, std::size_t, std::less<>> textOf_;
};

} // namespace

Assembly assemble(const std::string &sourceName, AssemblerFiles &files,
                  std::pmr::memory_resource &memory, bool withListing,
                  const AssemblerOptions &options) {
  Assembly result(memory);
  asmcore::LearnedNames learned;
  // Another round only where an IF named a later name and its condition was assumed wrongly.
  for (int round = 1;; ++round) {
    Assembly attempt(memory);
    std::optional<KeptFiles> kept;
    if (round > 1) kept.emplace(files, result);
    AssemblerFiles &source = kept ? static_cast<AssemblerFiles &>(*kept) : files;
    asmcore::Assembler assembler(source, attempt, memory, withListing, options,
                                 {round == 1 ? nullptr : &learned, round == maxRounds});
    assembler.run(sourceName);
    const bool again = assembler.needsAnotherRound();
    if (again) learned = assembler.learnedNames();
    kept.reset();
    result = std::move(attempt);
    if (!again) break;
  }
  if (!result.ok()) {
    result.image.reset();
    result.listing.clear();
  }
  return result;
}
