#include "image/tape_signal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr std::uint32_t highTone = 4000;
constexpr std::uint32_t halvesPerOne = 16;
constexpr std::uint32_t halvesPerZero = 8;
constexpr std::uint32_t trailingOnes = 2;
constexpr std::size_t renderBlock = 4096;

/// Crossings: from this rate up the samples are low-passed (1, 2, 1: half the level at a sixth of
/// the rate, 8 kHz at 48 kHz); below it the filter would take the high tone too.
constexpr std::uint32_t lowestSmoothedRate = 24000;
/// The level tracker forgets a peak over this time.
constexpr float peakMemorySeconds = 0.004f;
/// Hysteresis, as a share of the tracked peak-to-peak level, on either side of the middle.
constexpr float hysteresis = 0.125f;
/// Below this peak-to-peak level (full scale = 2) there is no signal.
constexpr float quietLevel = 0.012f;

/// Times eight bytes of 0 or 1, the top byte of the product holds them as bits, the first byte
/// as the lowest bit (on a little-endian machine).
constexpr std::uint64_t gatherBits = 0x0102040810204080u;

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
  std::uint64_t index = 0; // the sample being summed: the time from index to index + 1
  double cursor = 0;       // how far it is summed
  float sum = 0;
  const auto emit = [&](float value) {
    block[used++] = value;
    ++index;
    if (used == block.size()) {
      sink.samples(block);
      used = 0;
    }
  };
  // One level up to end (in samples from the start), sample values being the mean level over
  // each sample's time.
  const auto segment = [&](double end, float level) {
    if (end < static_cast<double>(index + 1)) {
      sum += level * static_cast<float>(end - cursor);
      cursor = end;
      return;
    }
    emit(sum + level * static_cast<float>(static_cast<double>(index + 1) - cursor));
    const auto whole = static_cast<std::uint64_t>(end);
    while (index < whole) {
      const auto run =
          static_cast<std::size_t>(std::min<std::uint64_t>(whole - index, block.size() - used));
      std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(used), run, level);
      used += run;
      index += run;
      if (used == block.size()) {
        sink.samples(block);
        used = 0;
      }
    }
    cursor = end;
    sum = level * static_cast<float>(end - static_cast<double>(index));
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
  if (index < frames) emit(sum);
  if (used != 0) sink.samples(std::span<const float>(block.data(), used));
}

CrossingDetector::CrossingDetector(std::uint32_t rate)
    : smooth_(rate >= lowestSmoothedRate),
      decay_(1.0f / (peakMemorySeconds * static_cast<float>(rate))) {}

void CrossingDetector::feed(std::span<const float> samples, std::vector<double> &crossings) {
  // The level and the thresholds are set anew every few samples (a fraction of a period of the
  // high tone at 44.1 kHz). Within such a stride the samples below and above the thresholds are
  // noted as two masks without a branch, and the hysteresis then goes from crossing to crossing
  // through the masks instead of from sample to sample: a stride holds one or two crossings.
  constexpr std::size_t stride = 8;
  const std::size_t n = samples.size();
  raw_.resize(n + 2);
  filtered_.resize(n + 1);
  raw_[0] = beforeLast_;
  raw_[1] = last_;
  std::copy(samples.begin(), samples.end(), raw_.begin() + 2);
  filtered_[0] = previous_;
  if (smooth_) {
    for (std::size_t i = 0; i < n; ++i)
      filtered_[i + 1] = (raw_[i] + 2.0f * raw_[i + 1] + raw_[i + 2]) * 0.25f;
  } else {
    std::copy(samples.begin(), samples.end(), filtered_.begin() + 1);
  }
  const float *y = filtered_.data() + 1;
  float high = high_;
  float low = low_;
  bool above = above_;
  const std::uint64_t first = index_;
  for (std::size_t from = 0; from < n; from += stride) {
    const std::size_t count = std::min(stride, n - from);
    const float level = high - low;
    const float middle = (high + low) * 0.5f;
    const float margin = level * hysteresis;
    const float upper = level > quietLevel ? middle + margin : 2.0f;
    const float lower = level > quietLevel ? middle - margin : -2.0f;
    float most = -2.0f;
    float least = 2.0f;
    unsigned below = 0;
    unsigned over = 0;
    const float *block = y + from;
    if (count == stride) {
      // Eight flags of a byte each, gathered into eight bits by one multiplication.
      std::array<std::uint8_t, stride> under{};
      std::array<std::uint8_t, stride> past{};
      for (std::size_t k = 0; k < stride; ++k) {
        most = std::max(most, block[k]);
        least = std::min(least, block[k]);
        under[k] = static_cast<std::uint8_t>(block[k] < lower);
        past[k] = static_cast<std::uint8_t>(block[k] > upper);
      }
      std::uint64_t underBytes = 0;
      std::uint64_t pastBytes = 0;
      std::memcpy(&underBytes, under.data(), stride);
      std::memcpy(&pastBytes, past.data(), stride);
      below = static_cast<unsigned>((underBytes * gatherBits) >> 56u);
      over = static_cast<unsigned>((pastBytes * gatherBits) >> 56u);
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        most = std::max(most, block[k]);
        least = std::min(least, block[k]);
        below |= static_cast<unsigned>(block[k] < lower) << k;
        over |= static_cast<unsigned>(block[k] > upper) << k;
      }
    }
    for (unsigned pending = above ? below : over; pending != 0;) {
      const auto k = static_cast<unsigned>(std::countr_zero(pending));
      const std::size_t i = from + k;
      // Where the straight line between the last two samples passes the middle. The sample
      // before y[i] is filtered_[i], which for i = 0 is the one carried from the last call.
      const float before = filtered_[i];
      const float step = y[i] - before;
      const float part =
          step != 0 ? std::min(std::max((middle - before) / step, 0.0f), 1.0f) : 1.0f;
      crossings.push_back(static_cast<double>(first + i) - 1.0 + part);
      above = !above;
      // The next crossing goes the other way, after this sample.
      pending = (above ? below : over) & ~((2u << k) - 1u);
    }
    const float fall = level * decay_ * static_cast<float>(count);
    high = std::max(most, high - fall);
    low = std::min(least, low + fall);
  }
  index_ = first + n;
  high_ = high;
  low_ = low;
  previous_ = filtered_[n];
  beforeLast_ = raw_[n];
  last_ = raw_[n + 1];
  above_ = above;
}

TapeBitReader::TapeBitReader(CrossingSource &source, std::uint32_t rate)
    : source_(source), rate_(rate), half_(static_cast<double>(rate) / (2 * highTone)),
      bit_(static_cast<double>(rate) / tapeBitRate) {}

bool TapeBitReader::readMore(std::size_t index) {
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
