#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "disasm/decoder.h"
#include "image/memory_image.h"
#include "symbols/data_area_table.h"
#include "test_support.h"

namespace {

std::uint32_t below(std::mt19937 &rng, std::uint32_t bound) {
  return static_cast<std::uint32_t>(rng() % bound);
}

// Bytes that load, change or read the tracked registers, open jump tables, and zeros (which
// end a pass with "/d"), mixed with any other byte.
std::vector<std::uint8_t> randomCode(std::mt19937 &rng, std::size_t size) {
  constexpr std::uint8_t telling[] = {0x02, 0x03, 0x10, 0x11, 0x23, 0x74, 0x75, 0xE3,
                                      0xFD, 0x7A, 0x69, 0x12, 0x78, 0x00, 0x00, 0x00};
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t &byte : bytes) {
    const std::uint32_t pick = below(rng, 32);
    byte = pick < std::size(telling) ? telling[pick] : static_cast<std::uint8_t>(rng());
  }
  return bytes;
}

// A decoder state as some earlier code may leave it: the registers known or not, any values.
DecoderState randomState(std::mt19937 &rng) {
  MemoryImage image;
  loadImage(image, 0, randomCode(rng, 12));
  const DataAreaTable noAreas;
  DecoderState state;
  for (std::uint32_t address = 0; address < 12;)
    address += std::max<std::uint32_t>(1, decodeStep(image, noAreas, false, address, state).length);
  state.caseCount = 0;
  state.caseRemaining = 0;
  return state;
}

} // namespace

// A pass that follows the log gets, step by step, what decoding the bytes again would give it,
// and is left in the same state: whether it starts where the logged pass started or elsewhere,
// and whether the registers it knows at the start are those of the logged pass or others.
TEST(StepLog, FollowingPassGetsWhatDecodingAgainGives) {
  std::mt19937 rng(0x5712);
  for (int round = 0; round < 300; ++round) {
    MemoryImage image;
    const std::uint32_t start = below(rng, 2) == 0 ? 0x4000 : 0xFFF0;
    loadImage(image, start, randomCode(rng, 1 + below(rng, 200)));
    DataAreaTable areas;
    for (std::uint32_t i = below(rng, 3); i > 0; --i)
      areas.add(DataAreaKind::Bytes, start + below(rng, image.length), 1 + below(rng, 8), 0);
    const bool stopAtZeros = below(rng, 2) == 0;

    const DecoderState loggedStart = randomState(rng);
    StepLog log(*std::pmr::new_delete_resource());
    DecoderState logged = loggedStart;
    log.start(start, logged);
    for (std::uint32_t address = start;;) {
      const DecodedStep &step = log.decode(image, areas, stopAtZeros, address, logged);
      address += step.length;
      if (step.kind == StepKind::zeros || address > image.end) break;
    }

    const std::uint32_t first = below(rng, 4) == 0 ? start + below(rng, image.length) : start;
    DecoderState following = below(rng, 2) == 0 ? loggedStart : randomState(rng);
    DecoderState decoding = following;
    log.replayFrom(first, following);
    for (std::uint32_t address = first;;) {
      const DecodedStep want = decodeStep(image, areas, stopAtZeros, address, decoding);
      const DecodedStep &got = log.next(image, areas, stopAtZeros, address, following);
      ASSERT_EQ(got, want) << "round " << round << " at " << address;
      ASSERT_EQ(following, decoding) << "round " << round << " at " << address;
      address += want.length;
      if (want.kind == StepKind::zeros || address > image.end) break;
    }
  }
}
