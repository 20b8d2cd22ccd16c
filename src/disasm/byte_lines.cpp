/*
 * Turns image offsets into "DB" source lines of one to four bytes, each labelled through the
 * symbolizer at its first address and handed to writeLine; a line stops early where the next
 * address has a label, so that label starts a line of its own.
 */
#include "disasm/byte_lines.h"

#include <algorithm>

#include "disasm/auto_labels.h"
#include "disasm/disasm_context.h"
#include "disasm/line_writer.h"
#include "platform/format.h"

void writeByteLines(DisasmContext &run, std::int64_t first, std::int64_t last) {
  const MemoryImage &image = run.image;
  LineRecord &line = run.line;
  // Clamped to the image data, so a range that ends up with first > last writes nothing.
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(image.data.size()) - 1);

  std::int64_t p = first;
  while (p <= last) {
    line.clear();
    line.address = image.start + static_cast<std::uint32_t>(p);
    run.symbolizer.labelLine(line);
    line.mnemonic.append("DB", 2);
    std::uint8_t byte = image.data[static_cast<std::size_t>(p)];
    line.code[0] = byte;
    setHexText(line.operand[0], "$", byte, 2);
    line.length = 1;
    ++p;
    // j is the number of bytes already on the line, so at most three more join the first.
    for (std::uint32_t j = 1; j < 4; ++j) {
      // The look-ahead comes first, so a label just after the range is marked used as well.
      if (run.symbolizer.use(image.start + static_cast<std::uint32_t>(p)) != nullptr) break;
      if (p > last) break;
      byte = image.data[static_cast<std::size_t>(p)];
      line.code[j] = byte;
      setHexText(line.operand[j], ",$", byte, 2);
      line.length = j + 1;
      ++p;
    }
    writeLine(run);
  }
}
