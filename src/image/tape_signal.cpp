#include "image/tape_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr std::uint32_t highTone = 4000;
constexpr std::uint32_t halvesPerOne = 16;
constexpr std::uint32_t halvesPerZero = 8;
constexpr std::uint32_t trailingOnes = 2;
constexpr std::size_t renderBlock = 4096;

/// Crossings: the tone is low-passed at this frequency where the rate leaves room for it.
constexpr float lowPassHz = 8000.0f;
/// The level tracker forgets a peak over this time.
constexpr float peakMemorySeconds = 0.004f;
/// Hysteresis, as a share of the tracked peak-to-peak level, on either side of the middle.
constexpr float hysteresis = 0.125f;
/// Below this peak-to-peak level (full scale = 2) there is no signal.
constexpr float quietLevel = 0.012f;

/// A lead-in is at least this many half periods of the high tone in a row.
constexpr std::size_t leadInHalves = 64;
/// The most stop bits (1-bits) between two nibbles before the tone counts as over.
constexpr double maxStopBits = 300;

} // namespace

std::vector<TapeSymbol> tapeSymbols(std::span<const TapeByte> bytes, TapeGroup group,
                                    std::uint32_t leadInBits) {
  std::vector<TapeSymbol> symbols;
  symbols.reserve(leadInBits + bytes.size() * 20 + 8);
  symbols.insert(symbols.end(), leadInBits, TapeSymbol::one);
  const auto nibble = [&](unsigned value, unsigned stops) {
    symbols.push_back(TapeSymbol::zero);
    for (unsigned bit = 0; bit < 4; ++bit)
      symbols.push_back(((value >> bit) & 1u) != 0 ? TapeSymbol::one : TapeSymbol::zero);
    symbols.insert(symbols.end(), stops, TapeSymbol::one);
  };
  for (const TapeByte &b : bytes) {
    nibble(b.value >> 4u, b.highStops);
    nibble(b.value & 0x0Fu, b.lowStops);
  }
  if (group != TapeGroup::old) symbols.insert(symbols.end(), trailingOnes, TapeSymbol::one);
  symbols.push_back(TapeSymbol::switchOff);
  symbols.push_back(TapeSymbol::silence);
  return symbols;
}

std::uint64_t tapeSignalFrames(std::size_t symbols, std::uint32_t rate) {
  return (std::uint64_t{symbols} * rate + tapeBitRate - 1) / tapeBitRate;
}

void renderTapeSignal(std::span<const TapeSymbol> symbols, std::uint32_t rate, float peak,
                      TapeSignalSink &sink) {
  std::array<float, renderBlock> block{};
  std::size_t used = 0;
  const std::uint64_t frames = tapeSignalFrames(symbols.size(), rate);
  std::uint64_t written = 0;
  double cursor = 0;
  double sampleEnd = 1;
  float sum = 0;
  const auto emit = [&] {
    block[used++] = sum;
    sum = 0;
    ++written;
    if (used == block.size()) {
      sink.samples(block);
      used = 0;
    }
  };
  // One level up to end (in samples from the start), sample values being the mean level over
  // each sample's time.
  const auto segment = [&](double end, float level) {
    while (end >= sampleEnd) {
      sum += level * static_cast<float>(sampleEnd - cursor);
      cursor = sampleEnd;
      sampleEnd += 1;
      emit();
    }
    sum += level * static_cast<float>(end - cursor);
    cursor = end;
  };
  const double bit = static_cast<double>(rate) / tapeBitRate;
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    const double start = static_cast<double>(k) * rate / tapeBitRate;
    switch (symbols[k]) {
    case TapeSymbol::one:
    case TapeSymbol::zero: {
      const std::uint32_t halves = symbols[k] == TapeSymbol::one ? halvesPerOne : halvesPerZero;
      const double half = bit / halves;
      for (std::uint32_t h = 0; h < halves; ++h)
        segment(start + half * (h + 1), (h & 1u) == 0 ? peak : -peak);
      break;
    }
    case TapeSymbol::switchOff:
      segment(start + bit / halvesPerOne, peak);
      segment(start + bit, -peak);
      break;
    case TapeSymbol::silence:
      segment(start + bit, 0);
      break;
    }
  }
  if (written < frames) emit();
  if (used != 0) sink.samples(std::span<const float>(block.data(), used));
}

CrossingDetector::CrossingDetector(std::uint32_t rate)
    : smoothing_(static_cast<float>(rate) < 3 * lowPassHz
                     ? 1.0f
                     : 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * lowPassHz /
                                       static_cast<float>(rate))),
      decay_(1.0f / (peakMemorySeconds * static_cast<float>(rate))) {}

void CrossingDetector::feed(std::span<const float> samples, std::vector<double> &crossings) {
  float lowPass = lowPass_;
  float high = high_;
  float low = low_;
  float previous = previous_;
  bool above = above_;
  const float smoothing = smoothing_;
  const float decay = decay_;
  const std::uint64_t first = index_;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    lowPass += (samples[i] - lowPass) * smoothing;
    const float y = lowPass;
    const float span = high - low;
    high = y > high ? y : high - span * decay;
    low = y < low ? y : low + span * decay;
    const float level = high - low;
    const float middle = (high + low) * 0.5f;
    const float margin = level * hysteresis;
    const bool crossed = above ? y < middle - margin : y > middle + margin;
    if (crossed && level > quietLevel) {
      above = !above;
      // Where the straight line between the last two samples passes the middle.
      const float step = y - previous;
      float part = step != 0 ? (middle - previous) / step : 1.0f;
      part = std::clamp(part, 0.0f, 1.0f);
      crossings.push_back(static_cast<double>(first + i) - 1.0 + part);
    }
    previous = y;
  }
  index_ = first + samples.size();
  lowPass_ = lowPass;
  high_ = high;
  low_ = low;
  previous_ = previous;
  above_ = above;
}

TapeBitReader::TapeBitReader(CrossingSource &source, std::uint32_t rate)
    : source_(source), rate_(rate), half_(static_cast<double>(rate) / (2 * highTone)),
      bit_(static_cast<double>(rate) / tapeBitRate) {}

bool TapeBitReader::ensure(std::size_t index) {
  while (index - base_ >= crossings_.size()) {
    if (ended_) return false;
    if (!source_.more(crossings_)) ended_ = true;
  }
  return true;
}

void TapeBitReader::dropBefore(std::size_t index) {
  constexpr std::size_t keep = 4096;
  if (index < base_ + 4 * keep) return;
  const std::size_t drop = index - keep - base_;
  crossings_.erase(crossings_.begin(), crossings_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ += drop;
}

bool TapeBitReader::findLeadIn() {
  const double nominal = static_cast<double>(rate_) / (2 * highTone);
  // Find the crossing at or after the position first.
  while (ensure(cursor_) && crossing(cursor_) < position_)
    ++cursor_;
  std::size_t runStart = cursor_;
  for (std::size_t i = cursor_; ensure(i + 2); ++i) {
    // Whole periods, so that the uneven halves of a low sample rate even out.
    const double period = crossing(i + 2) - crossing(i);
    if (period < 1.3 * nominal || period > 2.7 * nominal) {
      runStart = i + 1;
      continue;
    }
    if (i + 2 - runStart < leadInHalves) continue;
    const double half =
        (crossing(i + 2) - crossing(runStart)) / static_cast<double>(i + 2 - runStart);
    half_ = half;
    bit_ = half * halvesPerOne;
    cursor_ = i + 2;
    position_ = crossing(i + 2);
    dropBefore(cursor_);
    return true;
  }
  cursor_ = base_ + crossings_.size();
  return false;
}

std::optional<double> TapeBitReader::nextStart(double from) {
  while (ensure(cursor_) && crossing(cursor_) < from)
    ++cursor_;
  const double longHalf = 1.45 * half_;
  const double lost = 4.5 * half_;
  const double last = from + maxStopBits * bit_;
  for (std::size_t i = cursor_; ensure(i + 2); ++i) {
    const double first = crossing(i + 1) - crossing(i);
    if (crossing(i) > last || first > lost) return std::nullopt;
    if (first > longHalf && crossing(i + 2) - crossing(i + 1) > longHalf) {
      cursor_ = i;
      return crossing(i);
    }
  }
  return std::nullopt;
}

std::optional<std::uint8_t> TapeBitReader::readNibble(double start) {
  // Each bit is judged by the crossings in the middle three quarters of its time: 12 for a 1,
  // 6 for a 0.
  constexpr int bits = 6;
  const double margin = bit_ / 8;
  std::size_t i = cursor_;
  unsigned value = 0;
  for (int k = 0; k < bits; ++k) {
    const double from = start + k * bit_ + margin;
    const double to = start + (k + 1) * bit_ - margin;
    int count = 0;
    while (ensure(i) && crossing(i) < to) {
      if (crossing(i) >= from) ++count;
      ++i;
    }
    const bool one = count > 9;
    if (count < 3) return std::nullopt;
    if (k == 0 && one) return std::nullopt;
    if (k == bits - 1 && !one) return std::nullopt;
    if (k >= 1 && k <= 4 && one) value |= 1u << (k - 1);
  }
  return static_cast<std::uint8_t>(value);
}

TapeBitReader::Byte TapeBitReader::readByte() {
  Byte result;
  const auto high = nextStart(position_);
  if (!high) {
    result.status = Status::ended;
    result.at = position_;
    return result;
  }
  result.at = *high;
  const auto first = readNibble(*high);
  position_ = *high + 6 * bit_ - bit_ / 4;
  if (!first) {
    result.status = Status::damaged;
    return result;
  }
  const auto low = nextStart(position_);
  if (!low) {
    result.status = Status::damaged;
    return result;
  }
  const auto second = readNibble(*low);
  position_ = *low + 6 * bit_ - bit_ / 4;
  if (!second) {
    result.status = Status::damaged;
    return result;
  }
  result.value = static_cast<std::uint8_t>((*first << 4u) | *second);
  dropBefore(cursor_);
  return result;
}

void TapeBitReader::skipTone() {
  while (ensure(cursor_) && crossing(cursor_) < position_)
    ++cursor_;
  std::size_t i = cursor_;
  for (;;) {
    const double to = position_ + bit_;
    int count = 0;
    while (ensure(i) && crossing(i) < to) {
      ++count;
      ++i;
    }
    if (count < 4 || count > 24) break;
    position_ = to;
    cursor_ = i;
    dropBefore(cursor_);
  }
}
