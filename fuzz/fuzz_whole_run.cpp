// A whole disassembly. The fuzz input is five control bytes, then the image, "symbol.h",
// "a.h" and "b.h", separated by lines "##":
//   byte 0: bits 0-1 output (listing, "/nc", "/ac"), then "/lo", "/s", "/d", "/ntab", "/c",
//           "/img" for bits 2 to 7
//   bytes 1-2: load address, high byte first; byte 3: execute address - load address + 1
//           (modulo 65536), 0 for none
//   byte 4: "/f", "/sym", "/xref" for bits 0 to 2
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t flags = data[0];
  const std::uint32_t start = std::uint32_t{data[1]} << 8 | data[2];
  const std::uint32_t executeDelta = data[3];
  const std::uint8_t moreFlags = data[4];
  const std::string_view rest(reinterpret_cast<const char *>(data + 5), size - 5);
  const std::vector<std::string_view> parts = fuzz::splitParts(rest, 4);

  CountingPlatform platform;
  platform.memory.putFile("p.bin", parts[0]);
  const char *const names[] = {"symbol.h", "a.h", "b.h"};
  for (std::size_t i = 1; i < parts.size(); ++i)
    platform.memory.putFile(names[i - 1], parts[i]);

  std::vector<std::string> args{"sc61860dis", "p.bin", "/adr", fuzz::hexArgument(start)};
  if (executeDelta != 0) args.push_back(fuzz::hexArgument((start + executeDelta - 1) & 0xFFFF));
  const unsigned modeBits = flags & 3u;
  const SourceMode mode = modeBits == 1   ? SourceMode::plain
                          : modeBits == 2 ? SourceMode::addressed
                                          : SourceMode::listing;
  if (mode == SourceMode::plain) args.push_back("/nc");
  if (mode == SourceMode::addressed) args.push_back("/ac");
  const char *const switches[] = {"/lo", "/s", "/d", "/ntab", "/c", "/img"};
  for (int bit = 0; bit < 6; ++bit) {
    if ((flags >> (bit + 2) & 1) != 0) args.push_back(switches[bit]);
  }
  const char *const moreSwitches[] = {"/f", "/sym", "/xref"};
  for (int bit = 0; bit < 3; ++bit) {
    if ((moreFlags >> bit & 1) != 0) args.push_back(moreSwitches[bit]);
  }
  const bool writesSymbols = (moreFlags & 2) != 0;
  const bool crossReference = (moreFlags & 4) != 0;

  const int status = fuzz::runInMemory(platform, args);
  const std::string &console = platform.memory.out;
  const bool complete = console.find("DISASSEMBLY COMPLETE\n") != std::string::npos;
  // An empty image is the only way such a run fails.
  FUZZ_CHECK(complete == !parts[0].empty());
  // A complete run ends in success unless the symbol file stopped on an error.
  const bool symbolError = console.find("\nSymbol read error.\n") != std::string::npos;
  FUZZ_CHECK(status == (complete && !symbolError ? 0 : 1));
  if (!complete) return 0;
  if (writesSymbols && status == 0)
    FUZZ_CHECK(platform.memory.fileText("p.sym").find("SYMBOL FILE OF [p.bin]") !=
               std::string::npos);
  if (mode == SourceMode::listing) {
    const std::string listing = platform.memory.fileText("p.lst");
    FUZZ_CHECK(listing.find(" EXECUTE ADDRESS = ") != std::string::npos);
    // The listing ends with its execute address, or with the cross-reference after it.
    if (!crossReference) FUZZ_CHECK(listing.ends_with("h\r\n"));
  } else {
    FUZZ_CHECK(platform.memory.fileText("p.s").starts_with("\r\n;"));
  }
  return 0;
}
