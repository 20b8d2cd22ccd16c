#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/memory_image.h"
#include "symbols/data_area_table.h"

/// The text of a source file in one block.
using SourceText = std::pmr::vector<char>;

/// Where the assembler gets the files a source names: the source itself, INCLUDE files and
/// INCBIN pictures.
class AssemblerFiles {
public:
  /// The whole file in a block from memory, or nothing when it cannot be read.
  virtual std::optional<SourceText> readText(const std::string &name,
                                             std::pmr::memory_resource &memory) = 0;
  /// The bytes of a picture in the layout of image areas (each byte a column of 8 pixels, bands
  /// of the picture's width from the top), or nothing with problem set to what is wrong.
  virtual std::optional<std::vector<std::uint8_t>> readPicture(const std::string &name,
                                                               std::string &problem) = 0;
  /// Why the last readText or readPicture found no file ("No such file or directory" and the
  /// like), and whether nothing had that name.
  virtual std::string readFailure() const { return {}; }
  virtual bool readFailureWasMissing() const { return true; }

protected:
  ~AssemblerFiles() = default;
};

/// One line of the listing: a source line with the bytes it gave, or a further row of bytes
/// of a line that gave more than fit on its own row.
struct ListingRow {
  std::uint32_t address = 0;
  std::uint32_t offset = 0; ///< of the first byte in the image
  std::uint32_t count = 0;  ///< bytes shown on the row, 0 for a line without bytes
  bool hasText = true;      ///< false for a row of further bytes
  std::uint32_t line = 0;   ///< the number of the source line in its file
  std::string_view text;    ///< the source line, carriage return dropped
};

/// A name of the source with its value, for the listing's map.
struct AssembledName {
  std::string name;
  std::uint32_t value = 0;
  bool isLabel = false; ///< a label, not an EQU
};

/// A file an assembly read, under the name it was read by.
struct FileRead {
  static constexpr std::size_t noText = static_cast<std::size_t>(-1);
  std::string name;
  std::size_t text = noText; ///< its index among the texts; noText for a picture
};

/// What one assembly gives. The listing and the texts take their memory from the resource the
/// assembly was made with.
struct Assembly {
  explicit Assembly(std::pmr::memory_resource &memory) : listing(&memory) {}

  MemoryImage image; ///< start: lowest ORG; execute: the START value, 0 without
  /// Errors and warnings in the order of their lines, each "FILE:LINE:COLUMN: error: text\n"
  /// (or "warning:"), then the line and a line with a caret under the column.
  std::vector<std::string> messages;
  std::size_t errorCount = 0;           ///< all errors, also those beyond the reported ones
  std::size_t warningCount = 0;         ///< all warnings (counted as errors with warningsAreErrors)
  std::pmr::vector<ListingRow> listing; ///< only when asked for
  std::vector<AssembledName>
      names; ///< the global names, in the order of their definitions, with the listing
  /// With AssemblerOptions::symbols: the stretches of DB lines (Text where a line holds a
  /// string), of DW lines (Words), and of DS, ALIGN and INCBIN bytes, each run of lines of one
  /// kind in one area up to the next global label, in the order of their lines.
  std::vector<DataArea> dataAreas;
  std::deque<SourceText> texts;    ///< the files read; the listing's views point into them
  std::vector<FileRead> filesRead; ///< in the order they were read: source, INCLUDE, INCBIN, BASE

  bool ok() const { return errorCount == 0; }
};

/// Errors (and warnings) reported in full; the count goes on beyond them.
inline constexpr std::size_t maxReportedErrors = 100;

/// What the command line adds to a source.
struct AssemblerOptions {
  /// Names defined before the first line, each with the text of its value ("NAME EQU VALUE").
  std::vector<std::pair<std::string, std::string>> defines;
  /// Folders searched, in order, for an INCLUDE, INCBIN or BASE file that is neither where its
  /// name says nor in the folder of the file that names it.
  std::vector<std::string> includeFolders;
  /// Warnings count as errors: the message says "error:" and nothing is written.
  bool warningsAreErrors = false;
  /// Warn of every label that no operand names.
  bool warnUnusedLabels = false;
  /// Give the names and the data areas, for a symbol file.
  bool symbols = false;
};

/// Assembles the source file in two passes: the first lays out every line (ORG regions,
/// labels, INCLUDE and IF sections), the second evaluates operands, with forward references,
/// and writes the bytes. Gaps between regions are zero. No image on any error. The listing rows
/// are made only withListing. The assembly's tables, texts and listing take their memory from
/// memory, which must outlive the assembly.
Assembly assemble(const std::string &sourceName, AssemblerFiles &files,
                  std::pmr::memory_resource &memory, bool withListing,
                  const AssemblerOptions &options = {});
