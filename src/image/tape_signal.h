#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/tape_file.h"

/// One 2 ms step of the cassette signal: a bit, the switch-off of the tone or silence.
enum class TapeSymbol : std::uint8_t { zero, one, switchOff, silence };

/// Bits per second of every model's cassette signal.
inline constexpr std::uint32_t tapeBitRate = 500;

/// The signal of a file: the lead-in of leadInBits 1-bits, every byte framed (start bit, four
/// bits least significant first, stop bits, for each nibble, high nibble first), the end of the
/// group's transmission.
std::vector<TapeSymbol> tapeSymbols(std::span<const TapeByte> bytes, TapeGroup group,
                                    std::uint32_t leadInBits);

/// The number of samples the symbols take at rate.
std::uint64_t tapeSignalFrames(std::size_t symbols, std::uint32_t rate);

/// Renders symbols as a square wave (area-sampled, each period starting with its positive half)
/// of level peak, in blocks handed to sink.
class TapeSignalSink {
public:
  virtual ~TapeSignalSink() = default;
  virtual void samples(std::span<const float> block) = 0;
};
void renderTapeSignal(std::span<const TapeSymbol> symbols, std::uint32_t rate, float peak,
                      TapeSignalSink &sink);

/// Turns samples into the times (in samples) at which the signal crosses its middle, with
/// hysteresis against noise; the middle and the level follow the signal, so DC offset,
/// polarity and level do not matter.
class CrossingDetector {
public:
  explicit CrossingDetector(std::uint32_t rate);
  /// Appends the crossings of the next samples to crossings.
  void feed(std::span<const float> samples, std::vector<double> &crossings);

private:
  bool smooth_;
  float decay_;
  float last_ = 0;       ///< the last sample of the block before
  float beforeLast_ = 0; ///< the one before it
  float high_ = 0;
  float low_ = 0;
  float previous_ = 0;
  bool above_ = false;
  std::uint64_t index_ = 0;
  std::vector<float> raw_;      ///< the block's samples, the two before them first
  std::vector<float> filtered_; ///< the block's samples after the low pass, the last before
};

/// Where the crossings come from: more() appends those of the next block of samples, false at
/// the end of the recording.
class CrossingSource {
public:
  virtual ~CrossingSource() = default;
  virtual bool more(std::vector<double> &crossings) = 0;
};

/// Reads framed bytes from the crossings of a recording.
class TapeBitReader {
public:
  TapeBitReader(CrossingSource &source, std::uint32_t rate);

  /// Finds the next lead-in, measures the tone from it and stands at the first start bit after
  /// it. False when the recording ends first.
  bool findLeadIn();

  enum class Status : std::uint8_t { ok, damaged, ended };
  struct Byte {
    Status status = Status::ok;
    std::uint8_t value = 0;
    double at = 0; ///< time of its first start bit, in samples
  };
  /// The next byte (two nibble frames).
  Byte readByte();
  /// Passes over the rest of a tone, up to where it stops or turns into something else.
  void skipTone();
  /// Where the reader stands, in samples.
  double position() const { return position_; }

private:
  /// Whether crossing index is there, reading more of the recording when it is not yet.
  bool ensure(std::size_t index) { return index - base_ < crossings_.size() || readMore(index); }
  bool readMore(std::size_t index);
  double crossing(std::size_t index) const { return crossings_[index - base_]; }
  std::size_t countIn(double from, double to);
  std::optional<double> nextStart(double from);
  std::optional<std::uint8_t> readNibble(double start);
  void dropBefore(std::size_t index);

  CrossingSource &source_;
  std::uint32_t rate_;
  std::vector<double> crossings_;
  std::size_t base_ = 0;   ///< index of crossings_[0]
  std::size_t cursor_ = 0; ///< first crossing not yet passed
  bool ended_ = false;
  double half_; ///< half a period of the high tone, in samples
  double bit_;  ///< one bit, in samples
  double position_ = 0;
};
