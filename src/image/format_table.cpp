/*
 * Holds the one table of storage formats that the command lines, the input dispatch and the output
 * naming consult, with the functions that look rows up in it and run their readers and writers.
 * The wrappers here give format-specific writers the shared ImageWriter shape and take from
 * WriteOptions only what each one needs. Lookups go by a source name's extension, by an output
 * option word or by row name, and the first matching row in table order wins; the raw row is also
 * the fallback. writeImageFile writes, finishes the output and only then prints the row's message.
 */
#include "image/format_table.h"

#include <array>

#include "image/basic_format.h"
#include "image/bitmap_format.h"
#include "image/intel_hex_format.h"
#include "image/loader_program.h"
#include "image/pbf_format.h"
#include "image/pj_hex_format.h"
#include "image/raw_format.h"
#include "image/tape_wav_format.h"
#include "image/text_dump_format.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/platform.h"

// A new format is a file of its own with a reader, a writer or both (image/NAME_format.cpp) and
// one row below; the command lines, the input dispatch and the output names take it from there.

namespace {

// Most tools name Intel HEX files ".hex"; their first record tells them from PJ HEX.
LoadResult readPjHexOrIntelHex(ByteStream &in, Console &console, const LoadAddresses &addresses,
                               MemoryImage &image) {
  // An empty result means the stream could not be examined; otherwise the first record decides
  // which hex reader gets the same stream.
  const auto intelHex = startsWithIntelHexRecord(in);
  if (!intelHex) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }
  return *intelHex ? readIntelHex(in, console, addresses, image)
                   : readPjHex(in, console, addresses, image);
}

// Each wrapper passes on only the options its writer uses; the two bitmap wrappers differ only in
// the mono flag.
void writeRawFile(const MemoryImage &image, const WriteOptions &, ByteStream &out) {
  writeRaw(image, out);
}
void writeBitmapFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writeBitmap(image, BitmapLayout{options.drawFrom, false}, out);
}
void writeMonoBitmapFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writeBitmap(image, BitmapLayout{options.drawFrom, true}, out);
}
void writeDbFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writeDbSource(image, options.layout, options.labels, out);
}
void writePbfFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writePbf(image, options.outputName, out);
}
void writeBasicFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writeBasic(image, options.outputName, out);
}
void writePjHexFile(const MemoryImage &image, const WriteOptions &, ByteStream &out) {
  writePjHex(image, out);
}
/// The output name without its path and extension: the name a tape file or loader is given.
std::string tapeNameSource(std::string_view outputName) {
  // Only '/' splits folders. Example: "out/prog.bas" gives "prog", while ".bas" stays whole
  // because the dot must lie past the first character, so the name is never emptied.
  const std::size_t slash = outputName.rfind('/');
  if (slash != std::string_view::npos) outputName.remove_prefix(slash + 1);
  const std::size_t dot = outputName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) outputName = outputName.substr(0, dot);
  return std::string(outputName);
}
void writeTapeWavFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  // The tape name is derived here exactly as in tapeWavCreated, so the printed message names what
  // was written.
  writeTapeWav(image, tapeNameFor(tapeNameSource(options.outputName), options.tape.model),
               options.tape, out);
}
WriteRefusal tapeWavRefusal(const MemoryImage &image, const WriteOptions &) {
  return tapeImageProblem(image);
}
std::string tapeWavCreated(const MemoryImage &, const WriteOptions &options) {
  const TapeWavSettings &tape = options.tape;
  const TapeName name = tapeNameFor(tapeNameSource(options.outputName), tape.model);
  // The model name is a view, so it is printed with an explicit length rather than as a C string.
  std::string said =
      formatText("Tape : %.*s, name \"%s\"", static_cast<int>(tape.model.name.size()),
                 tape.model.name.data(), name.text.c_str());
  // The note appears only when tapeNameFor reports that it shortened the name.
  if (name.cut) said += " (cut to 7 characters)";
  said += formatText(", %u Hz %u-bit\n", tape.rate, static_cast<unsigned>(tape.bits));
  return said + "WAV format File Created.\n";
}
void writeLoaderFile(const MemoryImage &image, const WriteOptions &options, ByteStream &out) {
  writeLoaderProgram(image, tapeNameSource(options.outputName), out);
}
void writeIntelHexFile(const MemoryImage &image, const WriteOptions &, ByteStream &out) {
  writeIntelHex(image, out);
}

// Both bitmap messages follow isLargeBitmap, which also picks the height writeBitmap uses, so the
// printed size matches the file.
std::string bitmapCreated(const MemoryImage &image, const WriteOptions &) {
  return isLargeBitmap(image) ? "Pixel Size = 192 x 64\nBmp File Created.\n"
                              : "Pixel Size = 192 x 32\nBmp File Created.\n";
}
std::string monoBitmapCreated(const MemoryImage &image, const WriteOptions &) {
  return isLargeBitmap(image) ? "Pixel Size = 192 x 64\nBmp(mono) File Created.\n"
                              : "Pixel Size = 192 x 32\nBmp(mono) File Created.\n";
}

// The rows; the usage texts list the written ones in this order. Rows name only the fields they
// set: a format that is only read has no option and no writer, one only written no extension.
const std::array<ImageFormat, 11> formats{{
    {.name = "raw",
     .option = "b",
     .extension = ".BIN",
     .outputExtension = ".bin",
     .read = readRaw,
     .write = writeRawFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("Bin File Created.\n"); },
     .binary = true,
     .assembled = true},
    {.name = "bitmap",
     .option = "bmp",
     .extension = ".BMP",
     .outputExtension = ".bmp",
     .read = readBitmap,
     .write = writeBitmapFile,
     .created = bitmapCreated,
     .binary = true,
     .drawAddress = true},
    {.name = "mono",
     .option = "mono",
     .outputExtension = ".bmp",
     .write = writeMonoBitmapFile,
     .created = monoBitmapCreated,
     .binary = true,
     .drawAddress = true},
    {.name = "db",
     .option = "db",
     .outputExtension = ".s",
     .write = writeDbFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("DB format File Created.\n"); },
     .source = true,
     .assembled = true},
    {.name = "pbf",
     .option = "p",
     .extension = ".PBF",
     .outputExtension = ".pbf",
     .read = readPbf,
     .write = writePbfFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("PBF format File Created.\n"); },
     .assembled = true},
    {.name = "basic",
     .option = "bas",
     .extension = ".BAS",
     .outputExtension = ".bas",
     .read = readBasic,
     .write = writeBasicFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("BASIC format File Created.\n"); },
     .assembled = true,
     .text = true},
    {.name = "pjhex",
     .option = "pj",
     .extension = ".HEX",
     .otherExtension = ".DMP",
     .outputExtension = ".hex",
     .read = readPjHexOrIntelHex,
     .write = writePjHexFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("PJ HEX format File Created.\n"); },
     .assembled = true,
     .text = true},
    {.name = "intelhex",
     .option = "hex",
     .extension = ".IHX",
     .outputExtension = ".ihx",
     .read = readIntelHex,
     .write = writeIntelHexFile,
     .created =
         [](const MemoryImage &, const WriteOptions &) {
           return std::string("INTEL HEX format File Created.\n");
         },
     .assembled = true,
     .text = true},
    {.name = "wav",
     .option = "wav",
     .extension = ".WAV",
     .outputExtension = ".wav",
     .readNamed = readTapeWav,
     .write = writeTapeWavFile,
     .created = tapeWavCreated,
     .refuses = tapeWavRefusal,
     .binary = true,
     .assembled = true,
     .takesRate = true},
    {.name = "loader",
     .option = "loader",
     .outputExtension = ".bas",
     .write = writeLoaderFile,
     .created = [](const MemoryImage &,
                   const WriteOptions &) { return std::string("BASIC loader File Created.\n"); },
     .assembled = true},
    {.name = "textdump", .extension = ".TXT", .read = readTextDump, .text = true},
}};

// Only text is upper-cased, so capitals must already be in capitals, as the table's extensions
// are. Example: ".bmp" matches ".BMP".
bool equalIgnoringCase(std::string_view text, std::string_view capitals) {
  if (text.size() != capitals.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != capitals[i]) return false;
  }
  return true;
}

/// The option word in capitals: only the all-lower and the all-upper spelling exist.
bool isSpelling(std::string_view word, std::string_view lower) {
  // Example: the option "bmp" accepts "bmp" and "BMP" but not "Bmp".
  if (word == lower) return true;
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = lower[i];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (word[i] != upper) return false;
  }
  return true;
}

} // namespace

std::span<const ImageFormat> imageFormats() {
  // The span views the static table, so it stays valid for the whole run.
  return formats;
}

const ImageFormat &rawFormat() {
  // This returns the first row, so the raw row must stay first in the table.
  return formats[0];
}

std::size_t extensionStart(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string_view::npos;
  // A "." in a folder name ("../prog", "dir.v2/prog") starts no extension.
  const std::size_t slash = name.rfind('/');
  return slash != std::string_view::npos && slash > dot ? std::string_view::npos : dot;
}

const ImageFormat &formatForSource(std::string_view sourceName) {
  const std::size_t dot = extensionStart(sourceName);
  // A name without an extension, or with one that no reading row claims, is read as raw bytes.
  if (dot == std::string_view::npos) return rawFormat();
  const std::string_view extension = sourceName.substr(dot);
  for (const ImageFormat &format : formats) {
    // Rows that only write, such as mono, db or loader, are passed over. Example: "PROG.dmp" finds
    // pjhex through its second extension before any later row is tried.
    if (format.read == nullptr && format.readNamed == nullptr) continue;
    if ((!format.extension.empty() && equalIgnoringCase(extension, format.extension)) ||
        (!format.otherExtension.empty() && equalIgnoringCase(extension, format.otherExtension)))
      return format;
  }
  return rawFormat();
}

const ImageFormat *formatForOption(std::string_view argument) {
  // The leading '/' is required; the table's option holds the word without it.
  if (!argument.starts_with('/')) return nullptr;
  const std::string_view word = argument.substr(1);
  for (const ImageFormat &format : formats) {
    // Rows without a writer or without an option word, such as textdump, can never be chosen as
    // output.
    if (format.write != nullptr && !format.option.empty() && isSpelling(word, format.option))
      return &format;
  }
  return nullptr;
}

const ImageFormat *formatNamed(std::string_view name) {
  for (const ImageFormat &format : formats) {
    // Names compare exactly, in the case the table spells them.
    if (format.name == name) return &format;
  }
  return nullptr;
}

LoadResult readImageStream(const ImageFormat &format, ByteStream &in, Console &console,
                           const ReadOptions &options, MemoryImage &image) {
  // A row with readNamed also gets the file name; any other row passed here is expected to have
  // read set.
  if (format.readNamed != nullptr)
    return format.readNamed(in, console, options.addresses, image, options.fileName);
  return format.read(in, console, options.addresses, image);
}

WriteRefusal writeRefusal(const ImageFormat &format, const MemoryImage &image,
                          const WriteOptions &options) {
  return format.refuses == nullptr ? WriteRefusal::none : format.refuses(image, options);
}

OutputResult writeImageFile(Platform &platform, const ImageFormat &format, const MemoryImage &image,
                            const WriteOptions &options, std::unique_ptr<ByteStream> &output,
                            const std::string &outputName) {
  // Neither a missing output nor a row without a writer touches the stream.
  if (!output || format.write == nullptr) return OutputResult::notWritten;
  format.write(image, options, *output);
  // The created message is printed only after finishOutput reports the file written, so a failed
  // write prints no success text.
  if (finishOutput(platform, output, outputName) != OutputResult::written)
    return OutputResult::notWritten;
  platform.console(format.created(image, options));
  return OutputResult::written;
}
