#include "asm/assembler.h"

#include <algorithm>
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
    SourceText &block = result_.texts.emplace_back(text.begin(), text.end());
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
  checkRedefinitions();
  secondPass();
  if (result_.errorCount == 0) {
    checkTables();
    if (options_.warnUnusedLabels) checkUnusedLabels();
  }
  if (result_.errorCount == 0) buildImage();
  if (result_.errorCount == 0 && withListing_) buildListing();
  // Reported in the order of the lines read, whichever pass found them.
  std::stable_sort(lineErrors_.begin(), lineErrors_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &[line, message] : lineErrors_)
    result_.messages.push_back(std::move(message));
}

} // namespace asmcore

Assembly assemble(const std::string &sourceName, AssemblerFiles &files, bool withListing,
                  const AssemblerOptions &options) {
  Assembly result;
  asmcore::Assembler assembler(files, result, withListing, options);
  assembler.run(sourceName);
  if (!result.ok()) {
    result.image.reset();
    result.listing.clear();
  }
  return result;
}
