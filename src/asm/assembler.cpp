#include "asm/assembler.h"

#include <algorithm>
#include <string>
#include <utility>

#include "asm/assembler_core.h"

namespace asmcore {

void Assembler::run(const std::string &sourceName) {
  readFile(sourceName, 0);
  finishReading();
  enterDefinitions();
  // Each section still open is reported at its own IF.
  for (const std::uint32_t line : openSectionLines_)
    error(line, "IF without ENDIF (the source ends first)");
  resolveNames();
  checkRedefinitions();
  secondPass();
  if (result_.errorCount == 0) buildImage();
  if (result_.errorCount == 0 && withListing_) buildListing();
  // Reported in the order of the lines read, whichever pass found them.
  std::stable_sort(lineErrors_.begin(), lineErrors_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &[line, message] : lineErrors_)
    result_.errors.push_back(std::move(message));
}

} // namespace asmcore

Assembly assemble(const std::string &sourceName, AssemblerFiles &files, bool withListing) {
  Assembly result;
  asmcore::Assembler assembler(files, result, withListing);
  assembler.run(sourceName);
  if (!result.ok()) {
    result.image.reset();
    result.listing.clear();
  }
  return result;
}
