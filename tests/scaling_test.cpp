#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "disasm/pass_driver.h"
#include "test_support.h"

namespace {

// An image for address 0 made of jumps, calls, relative jumps and pointer loads whose targets
// are as distinct as the instruction forms allow, and a symbol file with labels and data areas
// in proportion to the image: the benchmark's dense case, at any size.
struct DenseCase {
  std::string image;
  std::string symbols;
};

DenseCase makeDenseCase(std::uint32_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto below = [&](std::size_t n) { return static_cast<std::uint32_t>(rng() % n); };
  std::vector<std::uint32_t> targets(size);
  for (std::uint32_t i = 0; i < size; ++i)
    targets[i] = i;
  std::shuffle(targets.begin(), targets.end(), rng);
  std::size_t nextTarget = 0;
  const auto fresh = [&] { return targets[nextTarget++ % size]; };
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value & 0xFF); };

  DenseCase c;
  std::string &image = c.image;
  while (image.size() < size) {
    const std::size_t pos = image.size();
    const std::size_t room = size - pos;
    const std::uint32_t r = below(100);
    if (room >= 3 && r < 58) {
      const char opcode = r < 20 ? '\x79' : r < 40 ? '\x78' : '\x10'; // JP, CALL, LIDP
      const std::uint32_t t = fresh();
      image += {opcode, byte(t >> 8), byte(t)};
    } else if (room >= 2 && r < 68) {
      image += {'\x2C', byte(1 + below(255))}; // JRP
    } else if (room >= 2 && r < 78 && pos > 1) {
      image += {'\x2D', byte(1 + below(std::min<std::size_t>(255, pos)))}; // JRM
    } else if (room >= 2 && r < 93) {
      const std::uint32_t t = below(std::min<std::uint32_t>(size, 0x2000));
      image += {byte(0xE0 | (t >> 8)), byte(t)}; // CAL
    } else {
      image += '\x4D'; // NOPW
    }
  }

  // One data area in each slot of 32 bytes, of every kind, then labels on other addresses.
  const char *kinds[] = {"SA", "SAW", "SAS", "SAB"};
  std::vector<bool> taken(size, false);
  for (std::uint32_t slot = 0; slot + 32 <= size; slot += 32) {
    const std::uint32_t length = 2 + below(11);
    const std::uint32_t start = slot + below(32 - length);
    taken[start] = true;
    c.symbols += "AREA" + std::to_string(slot) + ": " + kinds[(slot / 32) % 4] + " " +
                 std::to_string(start) + "," + std::to_string(start + length - 1) + "," +
                 std::to_string(1 + below(length)) + "\n";
  }
  std::uint32_t labels = 0;
  for (std::uint32_t i = 0; i < size && labels < size / 6; ++i) {
    const std::uint32_t value = targets[(nextTarget + i) % size];
    if (taken[value]) continue;
    taken[value] = true;
    c.symbols += "L" + std::to_string(labels++) + " EQU " + std::to_string(value) +
                 " ; a comment long enough to need its own storage\n";
  }
  return c;
}

// Table probes, decode steps and flow-trace steps of one whole run over the case.
std::uint64_t workOf(const DenseCase &c, std::vector<std::string> options) {
  MemoryPlatform platform;
  platform.putFile("dense.bin", c.image);
  platform.putFile("symbol.h", c.symbols);
  std::vector<std::string> args = {"sc61860dis", "dense.bin", "/adr", "0"};
  args.insert(args.end(), options.begin(), options.end());
  RunState run(platform);
  run.settings = parseCommandLine(args).settings;
  EXPECT_EQ(runDisassembly(run), 0);
  EXPECT_EQ(platform.out.find("ERROR"), std::string::npos) << platform.out;
  EXPECT_EQ(platform.out.find("WARNING"), std::string::npos) << platform.out;
  return run.decodeSteps + run.flowSteps + run.labels.probes() + run.areas.probes();
}

} // namespace

TEST(Scaling, WorkOnADenseImageGrowsInStepWithItsSize) {
  // Sixteen times the image, labels and areas may cost sixteen times the work, and a little
  // more for fuller hash tables; a lookup that scans a table grows with its square.
  const DenseCase small = makeDenseCase(0x1000, 1);
  const DenseCase large = makeDenseCase(0x10000, 1);
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"/ac", "/c", "/lo"}, {"/d"}, {"/f"}, {"/f", "/nc", "/lo"}};
  for (const auto &options : optionSets) {
    const std::uint64_t smallWork = workOf(small, options);
    const std::uint64_t largeWork = workOf(large, options);
    EXPECT_GT(smallWork, 0x1000u);
    EXPECT_LE(largeWork, smallWork * 16 * 3 / 2) << "options " << ::testing::PrintToString(options)
                                                 << ": " << smallWork << " -> " << largeWork;
  }
}
