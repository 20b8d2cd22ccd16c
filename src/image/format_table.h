#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "image/db_source_format.h"
#include "image/image_loading.h"
#include "image/memory_image.h"
#include "image/tape_wav_format.h"
#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/output_file.h"

class Platform;

/// What a writer is told beside the image.
struct WriteOptions {
  std::string_view outputName;         ///< the file written; PBF and BASIC name it in their header
  std::uint32_t drawFrom = 0;          ///< first address a bitmap draws ("/bmp A")
  SourceLayout layout{};               ///< the line layout of DB source
  const LabelLookup *labels = nullptr; ///< DB source: labels to keep; none in a conversion
  TapeWavSettings tape{};              ///< cassette audio: model, rate and sample size
};

/// What a reader is told beside the stream.
struct ReadOptions {
  LoadAddresses addresses;
  std::string_view fileName; ///< the file to load from a recording of several; empty: the first
};

/// Loads the stream into the image. loaded, or failed after printing the reader's
/// message.
using ImageReader = LoadResult (*)(ByteStream &in, Console &console, const LoadAddresses &addresses,
                                   MemoryImage &image);
/// Writes the image onto the stream; neither closes it nor prints.
using ImageWriter = void (*)(const MemoryImage &image, const WriteOptions &options,
                             ByteStream &out);
/// A reader that loads one file of several that its input holds, by name.
using NamedImageReader = LoadResult (*)(ByteStream &in, Console &console,
                                        const LoadAddresses &addresses, MemoryImage &image,
                                        std::string_view fileName);
/// Why the format cannot hold this image (e.g. a range its machines cannot load); none when it
/// can.
using ImageRefusal = WriteRefusal (*)(const MemoryImage &image, const WriteOptions &options);
/// The console text once the file of the image is written.
using CreatedMessage = std::string (*)(const MemoryImage &image, const WriteOptions &options);

/// One storage format of memory images: which source names are read with it, which option asks
/// for it as output, and its reader and writer. Both programs' command lines, the input dispatch
/// and the output names go by these rows only.
struct ImageFormat {
  std::string_view name = {};   ///< for tests and messages ("pbf")
  std::string_view option = {}; ///< the output option without "/" ("p"); empty: not written
  /// Source names read with it, in capitals (".PBF"); may be empty.
  std::string_view extension = {};
  std::string_view otherExtension = {};  ///< a second such extension (".DMP"), or empty
  std::string_view outputExtension = {}; ///< of the file written (".pbf")
  ImageReader read = nullptr;            ///< nullptr: no source is read in this format
  NamedImageReader readNamed = nullptr;  ///< instead of read, for inputs that hold several files
  ImageWriter write = nullptr;           ///< nullptr: never written
  CreatedMessage created = nullptr;      ///< printed after the file is written
  ImageRefusal refuses = nullptr;        ///< nullptr: every image can be written
  bool binary = false;                   ///< written as bytes; else as text with CR LF line ends
  bool drawAddress = false;              ///< the option may be followed by the first address drawn
  bool source = false;    ///< assembler source: the disassembler names it like its listing
  bool assembled = false; ///< the assembler writes it too
  bool takesRate = false; ///< the option may be followed by a sample rate and size
  bool text = false;      ///< read as lines of text: a reader's complaint names its line
};

/// Every format, in the order the usage texts list them.
std::span<const ImageFormat> imageFormats();
/// The format of raw bytes, read for an unknown extension and written by default by the assembler.
const ImageFormat &rawFormat();
/// The format a source is read in, by the extension of its name in any case; raw without one.
const ImageFormat &formatForSource(std::string_view sourceName);
/// The format an output option asks for ("/p" or "/P", never "/P" in mixed case); nullptr when
/// the argument is no output option.
const ImageFormat *formatForOption(std::string_view argument);
/// The format of this name; nullptr for none.
const ImageFormat *formatNamed(std::string_view name);

/// Loads the stream into the image with the format's reader. loaded, or failed after its message.
LoadResult readImageStream(const ImageFormat &format, ByteStream &in, Console &console,
                           const ReadOptions &options, MemoryImage &image);

/// Where the extension of a name starts: its last "." when that lies in the last path component
/// (after the last "/"), else npos.
std::size_t extensionStart(std::string_view name);

/// Why the format cannot hold the image; none when it can (and for formats without such rules).
WriteRefusal writeRefusal(const ImageFormat &format, const MemoryImage &image,
                          const WriteOptions &options);

/// Writes the image in the format onto the open output, closes it, which puts the file in place,
/// and prints the format's message. notWritten when the output was lost ("File Write Error."
/// printed, the incomplete file dropped).
OutputResult writeImageFile(Platform &platform, const ImageFormat &format, const MemoryImage &image,
                            const WriteOptions &options, std::unique_ptr<ByteStream> &output,
                            const std::string &outputName);
