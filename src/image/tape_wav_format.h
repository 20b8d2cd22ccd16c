#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_loading.h"
#include "image/memory_image.h"
#include "image/tape_file.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

/// How a cassette WAV file is written.
struct TapeWavSettings {
  TapeModel model = defaultTapeModel();
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  /// Lead-in before the file, in bits of 2 ms.
  std::uint32_t leadInBits = 1000;
};

/// Sample rates and sizes the writer takes.
bool isTapeWavRate(std::uint32_t rate);
bool isTapeWavBits(std::uint32_t bits);

/// Why the image cannot go onto a tape (empty, or past address &FFFF); none when it can.
WriteRefusal tapeImageProblem(const MemoryImage &image);
/// Writes the image as a WAV file (PCM, mono) holding one machine-code tape file.
void writeTapeWav(const MemoryImage &image, const TapeName &name, const TapeWavSettings &settings,
                  ByteStream &out);

/// One file found on a recording.
struct TapeFileFound {
  enum class Problem : std::uint8_t { none, checksum, damaged, endsEarly };
  TapeFileKind kind = TapeFileKind::other;
  TapeGroup group = TapeGroup::newer;
  std::string name;
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
  double seconds = 0; ///< where the file starts in the recording
  Problem problem = Problem::none;
  double problemSeconds = 0;
};

struct TapeRecording {
  std::string error; ///< why the file is no WAV file this reader takes; empty when it is
  std::vector<TapeFileFound> files;
};

/// Decodes every tape file of a WAV recording.
TapeRecording readTapeRecording(ByteStream &in);

/// Loads the first machine-code file of a recording, or the one named wantedName when that is
/// not empty, and lists every file found on the console. A first "/adr" value replaces the
/// file's load address; a second is the execute address. loaded, or failed after printing the
/// message.
LoadResult readTapeWav(ByteStream &in, Console &console, const LoadAddresses &addresses,
                       MemoryImage &image, std::string_view wantedName);
