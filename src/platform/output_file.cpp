#include "platform/output_file.h"

OutputResult finishOutput(Platform &platform, std::unique_ptr<ByteStream> &output,
                          const std::string &fileName) {
  if (!output) return OutputResult::notWritten;
  const bool ok = output->close();
  const std::string reason = output->writeFailureReason();
  output.reset();
  if (ok) return OutputResult::written;
  // The platform has dropped the incomplete file; a file of that name keeps what it held.
  platform.console("File Write Error.\n");
  platform.reportFailure(fileName, reason);
  return OutputResult::notWritten;
}
