/*
 * Reads PCM WAV files and writes the header of a new one. readWavHeader walks the RIFF chunks,
 * takes rate, channels and sample size from the format chunk and stops right after the data chunk
 * header, so the stream is left at the first sample byte. It must succeed before a WavSampleReader
 * is built on the same stream and format. The reader then pulls raw frames block by block, turns
 * the first sample of each frame into a float and counts down the data bytes left. wavHeader
 * separately builds a 44-byte mono header for output.
 */
#include "image/wav_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_stream.h"

namespace {

constexpr std::uint16_t pcmTag = 1;
constexpr std::uint16_t extensibleTag = 0xFFFE;
constexpr std::uint32_t lowestRate = 4000;
constexpr std::uint32_t highestRate = 384000;
// The most frames one read call takes, so block_ never grows past 8192 frames, e.g. 32768 bytes
// for 16-bit stereo.
constexpr std::size_t blockFrames = 8192;
/// Chunks are read into memory only up to this size; larger ones are passed over.
constexpr std::uint32_t maxFormatChunk = 256;

std::uint32_t little32(const std::uint8_t *p) {
  return p[0] | (std::uint32_t{p[1]} << 8u) | (std::uint32_t{p[2]} << 16u) |
         (std::uint32_t{p[3]} << 24u);
}

std::uint16_t little16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8u));
}

bool readExactly(ByteStream &in, void *to, std::size_t n) {
  return in.read(to, n) == n;
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t> &out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8u));
}

} // namespace

std::string readWavHeader(ByteStream &in, WavFormat &format) {
  std::array<std::uint8_t, 12> riff{};
  if (!readExactly(in, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return "no RIFF WAVE header";
  bool haveFormat = false;
  for (;;) {
    std::array<std::uint8_t, 8> chunk{};
    if (!readExactly(in, chunk.data(), chunk.size()))
      return haveFormat ? "no data chunk" : "no format chunk";
    const std::uint32_t size = little32(chunk.data() + 4);
    // A format chunk larger than maxFormatChunk is not read here but skipped below like any other
    // chunk, so haveFormat stays false.
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size <= maxFormatChunk) {
      std::array<std::uint8_t, maxFormatChunk + 1> body{};
      // Chunks are padded to an even length, and reading the pad byte too keeps the next chunk
      // header in line: size 19 reads 20 bytes. Body holds this because padded is at most 256.
      const std::uint32_t padded = size + (size & 1u);
      if (size < 16 || !readExactly(in, body.data(), padded)) return "format chunk too short";
      std::uint16_t tag = little16(body.data());
      // For the extensible format, the real tag is taken from offset 24, the start of the
      // sub-format, but only when the chunk is long enough to hold it.
      if (tag == extensibleTag && size >= 26) tag = little16(body.data() + 24);
      if (tag != pcmTag) return "samples are not PCM";
      format.channels = little16(body.data() + 2);
      format.rate = little32(body.data() + 4);
      format.bits = little16(body.data() + 14);
      if (format.channels == 0) return "no channels";
      if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32)
        return "samples of " + std::to_string(format.bits) + " bits";
      if (format.rate < lowestRate || format.rate > highestRate)
        return "sample rate " + std::to_string(format.rate) + " Hz";
      haveFormat = true;
      continue;
    }
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!haveFormat) return "data before the format chunk";
      // The frame is at least 1 byte here, since channels is nonzero and bits is at least 8. The
      // size is cut to whole frames: 1001 bytes of 16-bit stereo (frame 4) give 1000.
      const std::uint64_t frame = std::uint64_t{format.channels} * (format.bits / 8u);
      format.dataBytes = size / frame * frame;
      return {};
    }
    // Any other chunk is passed over together with its pad byte; a failed seek ends the scan.
    const std::int64_t skip = std::int64_t{size} + (size & 1u);
    if (!in.seek(in.tell() + skip, SeekFrom::begin)) return "chunk past the end of the file";
  }
}

WavSampleReader::WavSampleReader(ByteStream &in, const WavFormat &format)
    : in_(in), format_(format), left_(format.dataBytes) {}

std::size_t WavSampleReader::read(std::span<float> samples) {
  const std::size_t sampleBytes = format_.bits / 8u;
  const std::size_t frameBytes = sampleBytes * format_.channels;
  // The count is the smallest of the span, one block and the whole frames left, so a trailing part
  // of a frame is never read.
  const std::size_t frames =
      std::min<std::uint64_t>({samples.size(), blockFrames, left_ / frameBytes});
  if (frames == 0) return 0;
  block_.resize(frames * frameBytes);
  const std::size_t got = in_.read(block_.data(), block_.size());
  if (got < block_.size()) {
    cutShort_ = true;
    left_ = 0;
  } else {
    left_ -= got;
  }
  const std::size_t whole = got / frameBytes;
  const std::uint8_t *p = block_.data();
  switch (format_.bits) {
  case 8:
    for (std::size_t i = 0; i < whole; ++i, p += frameBytes)
      samples[i] = (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
    break;
  case 16:
    if (frameBytes == 2) {
      // Mono: a plain run of samples, which the compiler converts several at a time.
      for (std::size_t i = 0; i < whole; ++i)
        samples[i] =
            static_cast<float>(static_cast<std::int16_t>(little16(p + 2 * i))) * (1.0f / 32768.0f);
      break;
    }
    for (std::size_t i = 0; i < whole; ++i, p += frameBytes)
      samples[i] = static_cast<float>(static_cast<std::int16_t>(little16(p))) * (1.0f / 32768.0f);
    break;
  case 24:
    for (std::size_t i = 0; i < whole; ++i, p += frameBytes) {
      // The three bytes go into the top of a 32-bit value so that the sign comes from p[2]; the
      // bytes 00 00 80 give -1.
      const auto v =
          static_cast<std::int32_t>((std::uint32_t{p[0]} << 8u) | (std::uint32_t{p[1]} << 16u) |
                                    (std::uint32_t{p[2]} << 24u));
      samples[i] = static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
    break;
  default:
    for (std::size_t i = 0; i < whole; ++i, p += frameBytes)
      samples[i] =
          static_cast<float>(static_cast<std::int32_t>(little32(p))) * (1.0f / 2147483648.0f);
    break;
  }
  return whole;
}

std::vector<std::uint8_t> wavHeader(std::uint32_t rate, std::uint16_t bits, std::uint64_t frames) {
  const std::uint32_t sampleBytes = bits / 8u;
  const auto dataBytes = static_cast<std::uint32_t>(frames * sampleBytes);
  // The header is 44 bytes; room for them first also keeps the optimiser from seeing a write
  // into an empty vector.
  std::vector<std::uint8_t> out;
  out.reserve(44);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // 36 counts what follows this field up to the samples: WAVE, the 24-byte format chunk and the
  // data chunk header.
  put32(out, 36 + dataBytes + (dataBytes & 1u));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, pcmTag);
  put16(out, 1);
  put32(out, rate);
  put32(out, rate * sampleBytes);
  put16(out, static_cast<std::uint16_t>(sampleBytes));
  put16(out, bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  return out;
}
