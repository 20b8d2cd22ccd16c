#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

#include "app/exit_status.h"
#include "app/run_settings.h"

class Platform;

/// How a run ended, and the work it did: the decode steps of the disassembly and of the flow
/// trace ("/f") with the tables' probe counts, which tests use to check that the work grows in
/// step with the image.
struct DisassemblyResult {
  ExitStatus status = ExitStatus::failed;
  std::uint64_t decodeSteps = 0;
  std::uint64_t flowSteps = 0;
  std::uint64_t labelProbes = 0;
  std::uint64_t areaProbes = 0;
  /// With "/xref": the uses of labels the disassembly recorded.
  std::size_t crossReferences = 0;
};

/// One run of the disassembler after its command line: the symbol file, the image, then the
/// conversion, or the disassembly (and with "/sym" the symbol file). The run's tables take their
/// memory from memory.
DisassemblyResult runDisassembly(Platform &platform, const RunSettings &settings,
                                 std::pmr::memory_resource &memory);
