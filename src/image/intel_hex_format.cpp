#include "image/intel_hex_format.h"

#include <algorithm>
#include <cstdint>

#include "image/image_loading.h"
#include "image/text_readers.h"
#include "platform/format.h"

namespace {

constexpr std::uint32_t bytesPerRecord = 16;
constexpr std::uint32_t highestAddress = 65535;
constexpr std::uint32_t dataRecord = 0;
constexpr std::uint32_t endOfFileRecord = 1;
constexpr std::uint32_t segmentBaseRecord = 2;
constexpr std::uint32_t segmentStartRecord = 3;
constexpr std::uint32_t linearBaseRecord = 4;
constexpr std::uint32_t linearStartRecord = 5;
constexpr std::size_t dataPosition = 9;

std::uint32_t checksumOf(std::uint32_t sum) {
  return (256 - sum % 256) % 256;
}

/// The fields every record starts with.
struct RecordHeader {
  std::uint32_t count = 0;
  std::uint32_t type = 0;
  std::uint32_t address = 0;
};

enum class HeaderStatus { data, addressRecord, endOfRecords, failed };

/// Reads count, type and (for a data record) address of one record; the type of the record is
/// kept in header.type also when it ends the records. Records of types 02 to 05 carry a base
/// or a start address instead of data.
HeaderStatus readRecordHeader(Console &console, const std::string &token, RecordHeader &header) {
  if (token.front() != ':') return HeaderStatus::failed;
  const auto count = hexFieldValue(token, 1, 2);
  if (!count) {
    console.say("%s\nIlligal data\n", token.c_str());
    return HeaderStatus::failed;
  }
  const auto type = hexFieldValue(token, 7, 2);
  if (!type) {
    console.say("%s\nIlligal type\n", token.c_str());
    return HeaderStatus::failed;
  }
  header.count = *count;
  header.type = *type;
  if (header.type >= segmentBaseRecord && header.type <= linearStartRecord)
    return HeaderStatus::addressRecord;
  if (header.type != dataRecord) return HeaderStatus::endOfRecords;
  const auto address = hexFieldValue(token, 3, 4);
  if (!address) {
    console.say("%s\nIlligal address\n", token.c_str());
    return HeaderStatus::failed;
  }
  header.address = *address;
  return HeaderStatus::data;
}

/// Second pass over one data record: stores its bytes and checks its checksum.
bool storeRecord(Console &console, MemoryImage &image, const std::string &token,
                 const RecordHeader &header) {
  // The first pass sized the image to hold every record; a record that does not fit now can only
  // come from a file that changed under us, and must not be written anywhere.
  if (header.count != 0 &&
      (header.address < image.start || header.address + header.count - 1 > image.end ||
       header.address - image.start + header.count > image.capacity)) {
    console.say("%s\nIlligal Address\n", token.c_str());
    return false;
  }
  std::uint32_t sum = header.address / 256 + header.count + header.address % 256;
  for (std::uint32_t j = 0; j < header.count; ++j) {
    const auto value = hexFieldValue(token, dataPosition + 2 * j, 2);
    if (!value) {
      console.say("%sIlligal data\n", token.c_str());
      return false;
    }
    image.data[header.address - image.start + j] = static_cast<std::uint8_t>(*value);
    sum += *value;
  }
  const auto checksum = hexFieldValue(token, dataPosition + 2 * header.count, 2);
  if (!checksum) {
    console.say("%sIlligal data\n", token.c_str());
    return false;
  }
  if (checksumOf(sum) != *checksum) {
    console.say("%s\nSum Error. %d %x %x\n", token.c_str(), static_cast<int>(header.count),
                checksumOf(sum), *checksum);
    return false;
  }
  return true;
}

/// Checks a record of type 02 to 05 and takes what it says. A base (02, 04) must be 0: the
/// image has 16-bit addresses, and any other base puts the data above 65535. A start address
/// (03 segment and offset, 05 linear) becomes the execute address unless "/adr" gave one.
bool takeAddressRecord(Console &console, MemoryImage &image, const LoadAddresses &addresses,
                       const std::string &token, const RecordHeader &header) {
  const bool isBase = header.type == segmentBaseRecord || header.type == linearBaseRecord;
  const std::uint32_t size = isBase ? 2 : 4;
  const auto address = hexFieldValue(token, 3, 4);
  if (!address) {
    console.say("%s\nIlligal address\n", token.c_str());
    return false;
  }
  std::uint32_t sum = header.count + *address / 256 + *address % 256 + header.type;
  std::uint32_t value = 0;
  for (std::uint32_t j = 0; j < header.count; ++j) {
    const auto byte = hexFieldValue(token, dataPosition + 2 * j, 2);
    if (!byte) {
      console.say("%sIlligal data\n", token.c_str());
      return false;
    }
    value = value << 8 | *byte;
    sum += *byte;
  }
  const auto checksum = hexFieldValue(token, dataPosition + 2 * header.count, 2);
  if (header.count != size || !checksum) {
    console.say("%sIlligal data\n", token.c_str());
    return false;
  }
  if (checksumOf(sum) != *checksum) {
    console.say("%s\nSum Error. %d %x %x\n", token.c_str(), static_cast<int>(header.count),
                checksumOf(sum), *checksum);
    return false;
  }
  if (isBase) {
    if (value == 0) return true;
    console.say("%s\nIlligal Address\n", token.c_str());
    return false;
  }
  if (addresses.count == 0)
    image.execute =
        header.type == segmentStartRecord ? (value >> 16) * 16 + (value & 0xFFFF) : value;
  return true;
}

} // namespace

std::optional<bool> startsWithIntelHexRecord(ByteStream &in) {
  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter && token.empty())
    result = readToken(in, token);
  if (!in.seek(0, SeekFrom::begin)) return std::nullopt;
  return !token.empty() && token.front() == ':';
}

void writeIntelHex(const MemoryImage &image, ByteStream &out) {
  std::uint32_t address = image.start;
  std::string line;
  std::uint32_t count = 0;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < image.length; ++i) {
    if (count == 0) {
      const std::uint32_t n = std::min(bytesPerRecord, image.length - i);
      line = formatText(":%02X%04X00", n, address);
      sum = n + address / 256 + address % 256;
    }
    appendHex(line, image.data[i], 2);
    sum += image.data[i];
    if (++count == bytesPerRecord) {
      out.writeText(line + formatText("%02X\n", checksumOf(sum)));
      address += bytesPerRecord;
      count = sum = 0;
    }
  }
  if (count != 0) out.writeText(line + formatText("%02X\n", checksumOf(sum)));
  out.writeText(":00000001FF\n");
}

LoadResult readIntelHex(ByteStream &in, Console &console, const LoadAddresses &addresses,
                        MemoryImage &image) {
  if (addresses.count >= 1) image.execute = addresses.values[0];
  image.length = 0;

  // First pass: the range the data records cover. A record of no bytes covers nothing.
  std::uint32_t lowest = highestAddress;
  std::uint32_t highest = 0;
  bool anyData = false;
  std::uint32_t endingType = endOfFileRecord;
  RecordHeader header;
  std::string token;
  ReadResult result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    const HeaderStatus status = readRecordHeader(console, token, header);
    if (status == HeaderStatus::failed) return LoadResult::failed;
    if (status == HeaderStatus::endOfRecords) {
      endingType = header.type;
      break;
    }
    if (status == HeaderStatus::addressRecord) {
      if (!takeAddressRecord(console, image, addresses, token, header)) return LoadResult::failed;
      continue;
    }
    if (header.count == 0) continue;
    anyData = true;
    lowest = std::min(lowest, header.address);
    highest = std::max(highest, header.address + header.count - 1);
  }
  if (endingType > endOfFileRecord) {
    console.say("%s\nIlligal Type = %02x\n", token.c_str(), endingType);
    return LoadResult::failed;
  }
  if (highest > highestAddress) {
    console.say("%s\nIlligal Address\n", token.c_str());
    return LoadResult::failed;
  }
  // No data record: an empty image, which input dispatch reports as having no data.
  if (!anyData) return LoadResult::loaded;
  image.start = lowest;
  image.end = highest;
  image.length = highest - lowest + 1;
  if (!image.allocate(image.length + 1)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  if (!in.seek(0, SeekFrom::begin)) {
    console.say("File seek error.\n");
    return LoadResult::failed;
  }

  // Second pass: the bytes and checksums of the same records.
  result = ReadResult::endCharacter;
  while (result == ReadResult::endCharacter) {
    result = readToken(in, token);
    if (token.empty()) continue;
    const HeaderStatus status = readRecordHeader(console, token, header);
    if (status == HeaderStatus::failed) return LoadResult::failed;
    if (status == HeaderStatus::endOfRecords) break;
    if (status == HeaderStatus::addressRecord) continue;
    if (!storeRecord(console, image, token, header)) return LoadResult::failed;
  }
  return LoadResult::loaded;
}
