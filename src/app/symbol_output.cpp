/*
 * Writes a disassembly's labels and data areas as NAME.sym beside the source, headed by the banner
 * and the source's name. A failed create or write ends with status 2.
 */
#include "app/symbol_output.h"

#include "app/input_dispatch.h"
#include "disasm/symbol_file_output.h"
#include "platform/output_file.h"

ExitStatus writeSymbolFile(Platform &platform, const RunSettings &settings,
                           const LabelTable &labels, const DataAreaTable &areas) {
  const std::string name = symbolFileNameFor(settings);
  // Example header: the banner title and revision followed by " - SYMBOL FILE OF [NAME]", with
  // NAME as headerName gives it.
  std::string header = std::string(bannerTitle) + bannerRevision + " - SYMBOL FILE OF [";
  header += headerName(settings.sourceName);
  header += "]";
  const std::string text = symbolFileText(labels.entries(), areas.areas(), header);

  std::unique_ptr<ByteStream> output = platform.open(name, OpenMode::writeText);
  if (!output) {
    platform.console("File Create Error.\n");
    platform.reportFailure(name, platform.failureReason());
    return ExitStatus::notWritten;
  }
  output->writeText(text);
  // "Symbol File Created." is printed only when closing confirmed that everything was written.
  if (finishOutput(platform, output, name) != OutputResult::written) return ExitStatus::notWritten;
  platform.console("Symbol File Created.\n");
  return ExitStatus::success;
}
