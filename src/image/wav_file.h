#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ByteStream;

/// What the format chunk of a PCM WAV file says, and where its samples are.
struct WavFormat {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;      ///< 8 (unsigned), 16, 24 or 32 (signed)
  std::uint64_t dataBytes = 0; ///< size of the sample data, whole frames only
};

/// Reads the RIFF header and the chunks up to the sample data, and leaves the stream at its
/// first sample. Empty error on success, else why the file is no WAV file the reader takes.
std::string readWavHeader(ByteStream &in, WavFormat &format);

/// Reads the samples of the first channel as values between -1 and 1, block by block.
class WavSampleReader {
public:
  WavSampleReader(ByteStream &in, const WavFormat &format);
  /// Fills samples with up to its size of the next samples; returns how many (0 at the end).
  std::size_t read(std::span<float> samples);
  /// The data chunk ended before its size: the file was cut short.
  bool cutShort() const { return cutShort_; }

private:
  ByteStream &in_;
  WavFormat format_;
  std::uint64_t left_;
  std::vector<std::uint8_t> block_;
  bool cutShort_ = false;
};

/// The header of a mono PCM WAV file of frames samples of bits (8 or 16) at rate.
std::vector<std::uint8_t> wavHeader(std::uint32_t rate, std::uint16_t bits, std::uint64_t frames);
