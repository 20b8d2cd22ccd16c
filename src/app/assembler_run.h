#pragma once

#include <cstdint>
#include <memory_resource>

#include "app/exit_status.h"
#include "asm/assembler.h"
#include <string>
#include <string_view>
#include <vector>

#include "asm/listing.h"
#include "image/format_table.h"

class Platform;

/// The options of one assembler run.
struct AssemblerSettings {
  std::string sourceName;
  const ImageFormat *output = &rawFormat(); ///< one the assembler writes; raw bytes by default
  std::string outputName;                   ///< from "/o"; empty: the default name
  bool listing = false;
  ListingOptions listingOptions; ///< --line-numbers, --map (each also asks for the listing)
  bool quiet = false;            ///< "-q": no console messages; reasons on standard error stay
  TapeWavSettings tape;          ///< "/wav RATE BITS", "/pc MODEL"
  AssemblerOptions source;       ///< "-D NAME[=VALUE]", "-I DIR"
  std::string dependencyFile;    ///< "-M FILE": the make rule of the files read; empty: none
  bool symbolFile = false;       ///< "/sym": the names and data areas as NAME_as.sym
};

inline constexpr const char *assemblerTitle = "SC61860 ASSEMBLER ";

/// The assembler's entry: the argument vector (tool name first) in, the exit status out:
/// success once every output is written; failed for a rejected command line or errors in the
/// source (nothing written); notWritten for an output that could not be written.
ExitStatus runAssembler(const std::vector<std::string> &args, Platform &platform);
/// The same, with the assembly's tables, texts and listing taking their memory from memory
/// (runAssembler makes a HugePageArena for them).
ExitStatus runAssembler(const std::vector<std::string> &args, Platform &platform,
                        std::pmr::memory_resource &memory);

/// The default output name: the source name without its extension, "_as", and the format's
/// extension (prog.s gives prog_as.bin). The disassembler names its source after the image
/// without the image's extension, so prog.s comes from prog.bin or prog.hex and the like,
/// and a name with "_as" added can never be that image.
std::string defaultAssemblerOutputName(std::string_view sourceName, const ImageFormat &output);
/// The listing name: the same stem with "_as.prn" (the disassembler never writes ".prn").
std::string assemblerListingName(std::string_view sourceName);
/// The symbol file name: the same stem with "_as.sym", beside the output of the default name (the
/// disassembler's NAME.sym of the image prog.bin is prog.sym).
std::string assemblerSymbolFileName(std::string_view sourceName);
/// Usage text of the assembler.
std::string_view assemblerUsageText();
