/*
 * Loads a whole file as raw bytes at a load address taken from the caller's addresses, and writes
 * an image back as its bare bytes.
 */
#include "image/raw_format.h"

#include <algorithm>

#include "image/image_loading.h"

namespace {} // namespace

LoadResult readRaw(ByteStream &in, Console &console, const LoadAddresses &addresses,
                   MemoryImage &image) {

  if (!takeLoadAddress(console, addresses, image, AddressMessage::withValue))
    return LoadResult::failed;

  // The size comes from seeking to the end and reading the position; the stream is then rewound
  // for the read.
  if (!in.seek(0, SeekFrom::end)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }
  const std::int64_t fileSize = in.tell();
  if (fileSize < 0 || !in.seek(0, SeekFrom::begin)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }

  // The image never reaches past address 65535; the rest of a longer file is ignored.
  const auto room = static_cast<std::int64_t>(addressSpace - image.start);
  // e.g. start 0xF000 and a 10000-byte file: room is 4096, so only the first 4096 bytes are read.
  const auto capacity = static_cast<std::uint32_t>(std::min(fileSize, room));
  if (!image.allocate(capacity)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  if (in.read(image.data.data(), capacity) != capacity) {
    console.say("File read error.\n");
    return LoadResult::failed;
  }
  image.length = capacity;
  image.end = image.start + image.length - 1;
  return LoadResult::loaded;
}

void writeRaw(const MemoryImage &image, ByteStream &out) {
  // Capping at the buffer size keeps the write inside the allocated data even if length is larger.
  const std::size_t count = std::min<std::size_t>(image.length, image.data.size());
  out.writeRaw(image.data.data(), count);
}
