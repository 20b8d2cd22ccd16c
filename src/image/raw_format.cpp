#include "image/raw_format.h"

#include <algorithm>

#include "app/output_file.h"
#include "app/run_state.h"
#include "image/image_loading.h"

namespace {} // namespace

int readRawImage(RunState &run) {
  MemoryImage &image = run.image;
  ByteStream &input = *run.input;

  if (!takeLoadAddress(run, AddressMessage::withValue)) return 1;

  if (!input.seek(0, SeekFrom::end)) {
    run.say("File seek error.\n");
    return 1;
  }
  const std::int64_t fileSize = input.tell();
  if (fileSize < 0 || !input.seek(0, SeekFrom::begin)) {
    run.say("File seek error.\n");
    return 1;
  }

  // The image never reaches past address 65535; the rest of a longer file is ignored.
  const auto room = static_cast<std::int64_t>(addressSpace - image.start);
  const auto capacity = static_cast<std::uint32_t>(std::min(fileSize, room));
  if (!image.allocate(capacity)) {
    run.say("Output Buffer Not Allocated.\n");
    return 1;
  }
  if (input.read(image.data.data(), capacity) != capacity) {
    run.say("File read error.\n");
    return 1;
  }
  image.length = capacity;
  image.end = image.start + image.length - 1;
  return 0;
}

bool writeRawImage(RunState &run) {
  if (!run.output) return false;
  const MemoryImage &image = run.image;
  const std::size_t count = std::min<std::size_t>(image.length, image.data.size());
  run.output->writeRaw(image.data.data(), count);
  if (!finishOutput(run, run.outputName)) return false;
  run.say("Bin File Created.\n");
  return true;
}
