// Cassette recordings: the fuzz input is a WAV file. Whatever it holds, the reader ends, and a
// file it reports as good has the size and address range its header gave.
#include <string>

#include "fuzz_support.h"
#include "image/tape_wav_format.h"
#include "platform/memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  MemoryPlatform platform;
  platform.putFile("in.wav", std::string_view(reinterpret_cast<const char *>(data), size));
  auto in = platform.open("in.wav", OpenMode::readBinary);
  const TapeRecording recording = readTapeRecording(*in);
  for (const TapeFileFound &file : recording.files) {
    if (file.kind != TapeFileKind::machineCode || file.problem != TapeFileFound::Problem::none)
      continue;
    FUZZ_CHECK(!file.data.empty());
    FUZZ_CHECK(file.address + file.data.size() <= 0x10000);
    FUZZ_CHECK(file.name.size() <= 7);
  }
  in = platform.open("in.wav", OpenMode::readBinary);
  MemoryImage image;
  const LoadResult status = readTapeWav(*in, platform.messages(), {}, image, "");
  FUZZ_CHECK(status != LoadResult::loaded ||
             (image.length > 0 && image.start + image.length <= 0x10000));
  return 0;
}
