#include "app/disassembly_run.h"

#include "app/input_dispatch.h"
#include "app/symbol_output.h"
#include "disasm/disassembler.h"
#include "platform/platform.h"

DisassemblyResult runDisassembly(Platform &platform, const RunSettings &settings,
                                 std::pmr::memory_resource &memory) {
  DisassemblyResult result;
  SymbolTables symbols = loadSymbols(platform, settings, memory);
  if (symbols.load == SymbolLoad::failed) return result;
  const std::string outputName = outputNameFor(settings);
  if (outputReplacesSource(platform, settings, outputName)) return result;
  // Made after the tables, so it is freed before them: freeing its large block makes the heap
  // tidy up the small blocks freed so far, and the tables' many small blocks would make that
  // slower.
  const std::optional<MemoryImage> image = loadImage(platform, settings);
  if (!image) return result;
  if (settings.conversion != nullptr) {
    result.status = convertImage(platform, settings, *image, outputName);
    return result;
  }

  if (settings.traceFlow)
    result.flowSteps = traceCode(platform, settings, *image, symbols.areas).steps;
  {
    Disassembler disassembler(platform, settings, *image, symbols.labels, symbols.areas, memory);
    result.status = statusOf(disassembler.run(outputName));
    result.decodeSteps = disassembler.decodeSteps();
    result.crossReferences = disassembler.crossReferences();
  }
  result.labelProbes = symbols.labels.probes();
  result.areaProbes = symbols.areas.probes();
  if (result.status == ExitStatus::success && settings.writeSymbols)
    result.status = writeSymbolFile(platform, settings, symbols.labels, symbols.areas);
  // The listing is kept, but names or areas from the symbol file may be missing from it.
  if (result.status == ExitStatus::success && symbols.load == SymbolLoad::incomplete)
    result.status = ExitStatus::failed;
  return result;
}
