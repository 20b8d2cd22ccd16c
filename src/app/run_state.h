#pragma once

#include <cstdint>
#include <memory>

#include "app/run_settings.h"
#include "disasm/disasm_context.h"
#include "symbols/symbol_reader.h"

/// The settings of a run, set up before the disassembler's context that reads them.
struct RunSettingsHolder {
  RunSettings settings;
};

/// Everything one run of the tool reads and writes: the disassembler's context and what only
/// the run as a whole needs. A fresh object per run.
struct RunState : RunSettingsHolder, DisasmContext {
  explicit RunState(Platform &p) : DisasmContext(p, RunSettingsHolder::settings) {}

  /// All the options; the disassembler sees its part of them as DisasmContext::settings.
  using RunSettingsHolder::settings;
  SymbolReaderState symbolReader;
  /// The symbol file stopped on an error: the run goes on, but does not end in success.
  bool symbolFileFailed = false;
  std::unique_ptr<ByteStream> input;
  /// Work of the flow trace ("/f"), counted the same way as the decode steps.
  std::uint64_t flowSteps = 0;
};
