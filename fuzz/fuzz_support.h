#pragma once

// Shared pieces of the libFuzzer harnesses. Everything runs in-process on an in-memory
// platform; no harness touches the real filesystem.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/input_dispatch.h"
#include "counting_platform.h"
#include "disasm/disassembler.h"
#include "image/format_table.h"
#include "platform/format.h"
#include "run_parts.h"

/// Stops the fuzzer with a report when a promise of the tool does not hold.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);          \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

/// A run state over a platform that counts open streams.
struct FuzzRun {
  CountingPlatform platform;
  RunParts run{platform};
};

inline Bytes toBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline std::string hexArgument(std::uint32_t value) {
  return formatText("$%X", value);
}

/// Runs the whole tool and checks what every run promises: no stream left open and no
/// temporary file left behind (in memory the ".s" file can always be created).
inline int runInMemory(CountingPlatform &platform, const std::vector<std::string> &args) {
  const int status = exitCode(runTool(args, platform));
  FUZZ_CHECK(platform.openStreams == 0);
  for (const auto &file : platform.memory.files)
    FUZZ_CHECK(!file.first.starts_with(temporarySourcePrefix));
  return status;
}

/// True when the console ends with a conversion writer's success line. (Readers echo bad
/// tokens, so the words may appear earlier.)
inline bool reportsCreated(const std::string &console) {
  return console.ends_with("File Created.\n");
}

/// What a successful load promises about the image.
inline void checkLoadedImage(const MemoryImage &image, bool endFromHeader) {
  if (image.length == 0) return;
  FUZZ_CHECK(image.data.size() == image.capacity);
  FUZZ_CHECK(image.capacity >= image.length);
  FUZZ_CHECK(image.start <= 0xFFFF);
  FUZZ_CHECK(image.end <= 0xFFFF);
  const std::uint32_t lastLoaded = image.start + image.length - 1;
  if (endFromHeader)
    FUZZ_CHECK(image.end >= lastLoaded);
  else
    FUZZ_CHECK(image.end == lastLoaded);
  FUZZ_CHECK(std::all_of(image.data.begin() + image.length, image.data.end(),
                         [](std::uint8_t b) { return b == 0; }));
}

/// One image format as the harnesses see it.
struct FormatCase {
  std::string inputName;                ///< e.g. "in.pbf"; the extension picks the reader
  std::string_view reader;              ///< the format its extension selects
  bool hasWriter;                       ///< false for the text dump, which has no writer
  std::string_view writer;              ///< the format written by the conversion
  OpenMode writeMode;                   ///< how a conversion opens the writer's file
  bool takesLoadAddress;                ///< the first "/adr" value is the load address
  bool endFromHeader;                   ///< PBF: end may lie beyond the loaded bytes
  std::vector<std::uint32_t> addresses; ///< load (or execute) addresses to try
  std::string conversion;               ///< a conversion to run through the whole tool
  bool dropFirstLine = false;           ///< BASIC: the header line is not data
};

/// Loads bytes with the format's reader, as input dispatch would.
inline LoadResult loadDirect(FuzzRun &f, const FormatCase &format, const std::string &name,
                             const Bytes &bytes, std::uint32_t address, bool withAddress) {
  f.platform.memory.files[name] = bytes;
  if (withAddress) {
    f.run.settings.addresses[0] = address;
    f.run.settings.addressCount = 1;
  }
  f.run.input = f.platform.open(name, OpenMode::readBinary);
  FUZZ_CHECK(f.run.input != nullptr);
  const LoadResult status =
      readImageStream(*formatNamed(format.reader), *f.run.input, f.platform.messages(),
                      readOptions(f.run.settings), f.run.image);
  f.run.input.reset();
  FUZZ_CHECK(f.platform.openStreams == 0);
  return status;
}

/// Writes a loaded image with the format's own writer and reads it back: the same bytes
/// at the same addresses must come out.
inline void checkRoundTrip(const FormatCase &format, const MemoryImage &image) {
  if (!format.hasWriter || image.length == 0) return;
  const std::string name = "rt" + format.inputName.substr(format.inputName.rfind('.'));

  FuzzRun writer;
  writer.run.image = image;
  // Input dispatch drops an execute address outside the image before any writer runs.
  MemoryImage &written = writer.run.image;
  if (written.execute < written.start || written.execute > written.end) written.execute = 0;
  const ImageFormat &output = *formatNamed(format.writer);
  writer.run.settings.conversion = &output;
  writer.run.outputName = name;
  writer.run.output = writer.platform.open(name, format.writeMode);
  FUZZ_CHECK(writeImageFile(writer.platform, output, writer.run.image,
                            writeOptions(writer.run.settings, name), writer.run.output,
                            name) == OutputResult::written);
  FUZZ_CHECK(writer.platform.openStreams == 0);
  Bytes file = writer.platform.memory.files[name];
  if (format.dropFirstLine) {
    const auto lineEnd = std::find(file.begin(), file.end(), '\n');
    file.erase(file.begin(), lineEnd == file.end() ? lineEnd : lineEnd + 1);
  }

  const bool bitmap = output.drawAddress;
  // A bitmap reads back as the whole picture; it must still fit below address 65536.
  const std::uint32_t pictureBytes = image.length > 768 ? 1536 : 768;
  if (bitmap && image.start + pictureBytes > 0x10000) return;

  FuzzRun reader;
  const LoadResult status =
      loadDirect(reader, format, name, file, image.start, format.takesLoadAddress);
  FUZZ_CHECK(status == LoadResult::loaded);
  const MemoryImage &back = reader.run.image;
  FUZZ_CHECK(back.start == image.start);
  if (bitmap) {
    FUZZ_CHECK(back.length == pictureBytes);
    for (std::uint32_t i = 0; i < pictureBytes; ++i)
      FUZZ_CHECK(back.data[i] == (i < image.length ? image.data[i] : 0));
    return;
  }
  FUZZ_CHECK(back.length == image.length);
  FUZZ_CHECK(back.end == image.end);
  FUZZ_CHECK(std::equal(image.data.begin(), image.data.begin() + image.length, back.data.begin()));
  if (format.endFromHeader) FUZZ_CHECK(back.execute == written.execute);
}

/// The body of every reader harness: the fuzz input is the file in the format.
inline void fuzzFormat(const FormatCase &format, const std::uint8_t *data, std::size_t size) {
  const Bytes input(data, data + size);

  bool roundTripDone = false;
  for (const std::uint32_t address : format.addresses) {
    FuzzRun direct;
    // A reader gives loaded or failed; the type holds no other result.
    const LoadResult status =
        loadDirect(direct, format, format.inputName, input, address, format.takesLoadAddress);
    if (status != LoadResult::loaded) continue;
    checkLoadedImage(direct.run.image, format.endFromHeader);
    if (!roundTripDone && direct.run.image.length != 0) {
      checkRoundTrip(format, direct.run.image);
      roundTripDone = true;
    }
  }

  // The whole tool: dispatch, the reader, and a conversion by another writer.
  CountingPlatform platform;
  platform.memory.files[format.inputName] = input;
  std::vector<std::string> args{"sc61860dis", format.inputName, "/adr",
                                hexArgument(format.addresses.front())};
  args.push_back(format.conversion);
  const int status = runInMemory(platform, args);
  const bool created = reportsCreated(platform.memory.out);
  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK(created == (status == 0));
  FUZZ_CHECK(platform.memory.files.size() == (created ? 2u : 1u));
}

/// Cuts text at every separator line "\n##\n" (a comment line in a symbol file).
inline std::vector<std::string_view> splitParts(std::string_view text, std::size_t most) {
  constexpr std::string_view separator = "\n##\n";
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at + 1));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

} // namespace fuzz
