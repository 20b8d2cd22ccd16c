#pragma once

#include <cstdint>
#include <span>

#include "image/memory_image.h"
#include "symbols/data_area_table.h"

/// What tracing the code of an image found.
struct FlowSummary {
  std::uint32_t codeBytes = 0;  ///< bytes of traced instructions outside declared areas
  std::uint32_t dataBytes = 0;  ///< every other byte of the image
  std::uint32_t areaCount = 0;  ///< data areas added for the bytes no path reaches
  std::uint64_t steps = 0;      ///< instructions decoded and bytes classified: the trace's work
  Message status = Message::ok; ///< ok, or the table's message when an area could not be added
};

/// Follows the program from its entry points and adds a data area for every stretch of the
/// image that no path reaches.
///
/// Entry points are the execute address (the image start when there is none) and the extra
/// entries. A path follows the fall-through, the targets of conditional and unconditional jumps,
/// calls and CAL (then their return), LOOP, the address CASE1 pushes, and every entry of a
/// CASE2 table. It ends at an unconditional jump, at RTN, at the end of a CASE2 table, at a byte
/// without an opcode row, and at the image end; targets outside the image are left alone.
///
/// Areas already in the table (those the symbol file declares) stay as they are and win over
/// traced code: a path that runs into one goes on after it, and a target inside one is not
/// followed. Unreached bytes become Text areas where at least four printable characters follow
/// each other and Bytes areas elsewhere; they are added to the same table, marked as traced.
FlowSummary traceFlow(const MemoryImage &image, std::span<const std::uint32_t> extraEntries,
                      DataAreaTable &areas);
