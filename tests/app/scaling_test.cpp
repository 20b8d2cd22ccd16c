#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/disassembly_run.h"
#include "symbols/data_area_table.h"
#include "symbols/messages.h"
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
  const DisassemblyResult run =
      runDisassembly(platform, parseCommandLine(args).settings, *std::pmr::get_default_resource());
  EXPECT_EQ(run.status, ExitStatus::success);
  EXPECT_EQ(platform.out.find("ERROR"), std::string::npos) << platform.out;
  EXPECT_EQ(platform.out.find("WARNING"), std::string::npos) << platform.out;
  return run.decodeSteps + run.flowSteps + run.labelProbes + run.areaProbes;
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

namespace {

// The name hash the label index once used, without a seed: names chosen against it all landed
// in the first slots of the index, and each new one probed past all the others.
std::uint32_t unseededNameHash(std::string_view name) {
  constexpr std::uint64_t mix = 0xFF51AFD7ED558CCDull;
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  const auto step = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * mix;
    hash ^= hash >> 29;
  };
  for (std::size_t i = 0; i < name.size(); i += 8) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8 && i + k < name.size(); ++k)
      word |= std::uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
    step(word);
  }
  hash *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// count label names whose unseeded hash falls in the first 4096 of the index's 65536 slots.
std::string collidingLabels(std::uint32_t count) {
  std::string symbols;
  std::uint32_t attempt = 0;
  for (std::uint32_t i = 0; i < count; ++attempt) {
    const std::string name = "C" + std::to_string(attempt);
    if ((unseededNameHash(name) & 0xFFFF) >= 4096) continue;
    symbols += name + " EQU " + std::to_string(i++) + "\n";
  }
  return symbols;
}

std::uint64_t labelProbes(const std::string &symbols) {
  MemoryPlatform platform;
  platform.putFile("p.bin", std::string(16, '\x37'));
  platform.putFile("symbol.h", symbols);
  const DisassemblyResult run =
      runDisassembly(platform, parseCommandLine({"sc61860dis", "p.bin", "/adr", "0"}).settings,
                     *std::pmr::get_default_resource());
  EXPECT_EQ(run.status, ExitStatus::success);
  EXPECT_EQ(platform.out.find("WARNING"), std::string::npos) << platform.out.substr(0, 500);
  return run.labelProbes;
}

// Seconds to add the areas, the least of three tries.
double secondsToAdd(const std::vector<DataArea> &areas) {
  double best = 1e9;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DataAreaTable table;
    const auto started = std::chrono::steady_clock::now();
    for (const DataArea &area : areas)
      EXPECT_EQ(table.add(area.kind, area.start, area.length, area.elementSize), kOk);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return best;
}

// count areas above $FFFF, each declared below the previous one and reaching over all of them.
std::vector<DataArea> nestedAreas(std::uint32_t count) {
  std::vector<DataArea> areas;
  const std::uint32_t top = 0x100000 + 4 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = top - 4 * i;
    areas.push_back(DataArea{DataAreaKind::Bytes, start, top + 0x1000 - start, 0});
  }
  return areas;
}

} // namespace

TEST(Scaling, NamesChosenToCollideCostNoMoreThanOrdinaryOnes) {
  // Eight times the names may cost eight times the probes, and a little more; names that pile
  // up in one run of slots cost the square.
  const std::uint64_t small = labelProbes(collidingLabels(2000));
  const std::uint64_t large = labelProbes(collidingLabels(16000));
  EXPECT_LE(large, small * 8 * 3 / 2) << small << " -> " << large;
}

TEST(Scaling, OverlappingAreasAboveTheImageAreAddedInNearLinearTime) {
  // Eight times the areas, each reaching over all earlier ones: a table that visits the
  // earlier areas again takes 64 times as long. Both sizes are beyond the caches, so that the
  // ratio shows the work and not where the table lives.
  const std::vector<DataArea> small = nestedAreas(20000);
  const std::vector<DataArea> large = nestedAreas(160000);
  // On a busy machine one pair of timings can be off by far more than the margin; a table that
  // is quadratic misses the bound on every try, a linear one meets it on some try.
  double smallSeconds = 0;
  double largeSeconds = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    smallSeconds = secondsToAdd(small);
    largeSeconds = secondsToAdd(large);
    if (largeSeconds <= std::max(smallSeconds, 1e-3) * 8 * 4) break;
  }
  EXPECT_LE(largeSeconds, std::max(smallSeconds, 1e-3) * 8 * 4)
      << smallSeconds << " s -> " << largeSeconds << " s";

  // First-declared still answers: the newest area holds only what none before it held.
  DataAreaTable table;
  for (const DataArea &area : small)
    table.add(area.kind, area.start, area.length, area.elementSize);
  const std::uint32_t top = 0x100000 + 4 * 20000;
  EXPECT_EQ(table.find(top)->start, top);
  EXPECT_EQ(table.find(top + 0xFFF)->start, top);
  EXPECT_EQ(table.find(top - 1)->start, top - 4);
  EXPECT_EQ(table.find(top - 4 * 19999)->start, top - 4 * 19999);
  EXPECT_EQ(table.find(top + 0x1000), nullptr);
}
