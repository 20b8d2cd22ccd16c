// The assembler's source reader and both passes. The fuzz input is one control byte, then the
// source "prog.s". The source may include "inc.h" (names, an area line, an IF section) and itself,
// read the picture "pic.bmp" and the raw file "raw.bin" (INCBIN "raw.bin", BASE "raw.bin",address),
// and with -I lib also "more.h" (a macro) and "raw2.bin" from there.
//   control byte: "-Werror", "-Wunused-label", "-D DEBUG", "-DSIZE=$10+2", "-I lib",
//                 "--map --line-numbers" (else "/l"), none, "-q" for bits 0 to 7
// Every run also writes the symbol file and the make rule (/sym -M prog.d).
#include "app/assembler_run.h"
#include "fuzz_support.h"

namespace {

/// A 16 x 8 picture: one band of 16 bytes.
fuzz::Bytes picture() {
  fuzz::Bytes bmp(62 + 4 * 8, 0xFF);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
      bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, 16);
  put32(22, 8);
  put32(26, 0x00010001);
  put32(34, 32);
  put32(54, 0);
  put32(58, 0x00FFFFFF);
  return bmp;
}

const fuzz::Bytes old = fuzz::toBytes("old");

int assembleInMemory(CountingPlatform &platform, const std::vector<std::string> &args) {
  const int status = exitCode(runAssembler(args, platform));
  FUZZ_CHECK(platform.openStreams == 0);
  return status;
}

bool has(const std::string &text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const auto bit = [control](int n) { return (control >> n & 1) != 0; };
  CountingPlatform platform;
  MemoryPlatform &files = platform.memory;
  files.files["prog.s"] = fuzz::Bytes(data + 1, data + size);
  files.putFile("inc.h", "ROM EQU $1D12 ; a name\nTBL SAW $4010,$4011\nIF ROM>$1000\n"
                         "FAST: EQU 1\nELSE\nFAST EQU 0\nENDIF\n");
  files.putFile("lib/more.h", "\tMACRO\tDELAY\tn\n\tLII\tn\n.w:\tDECI\n\tJRNZM\t.w\n\tENDM\n");
  files.putFile("lib/raw2.bin", std::string("\0\x1A\xFF\r\n", 5));
  files.files["pic.bmp"] = picture();
  files.putFile("raw.bin", "RAW");
  files.files["prog_as.bin"] = old;
  const std::size_t before = files.files.size();

  // The options that change what the source means, for the round trip below too.
  std::vector<std::string> sourceOptions;
  if (bit(0)) sourceOptions.emplace_back("-Werror");
  if (bit(1)) sourceOptions.emplace_back("-Wunused-label");
  if (bit(2)) sourceOptions.insert(sourceOptions.end(), {"-D", "DEBUG"});
  if (bit(3)) sourceOptions.emplace_back("-DSIZE=$10+2");
  if (bit(4)) sourceOptions.insert(sourceOptions.end(), {"-I", "lib"});
  std::vector<std::string> args{"sc61860as", "prog.s"};
  args.insert(args.end(), sourceOptions.begin(), sourceOptions.end());
  if (bit(5))
    args.insert(args.end(), {"--map", "--line-numbers"});
  else
    args.emplace_back("/l");
  args.insert(args.end(), {"/sym", "-M", "prog.d"});
  if (bit(7)) args.emplace_back("-q");

  const int status = assembleInMemory(platform, args);
  // 2 only for an output that would replace a file the source read (INCLUDE(prog_as.bin)).
  FUZZ_CHECK(status == 0 || status == 1 || (status == 2 && has(files.err, "is a file this run")));
  // With -Werror a run that writes has nothing to warn of.
  if (bit(0) && status == 0) FUZZ_CHECK(files.err.empty());
  if (bit(7)) FUZZ_CHECK(files.out.empty());
  if (status == 2) {
    FUZZ_CHECK(files.files["prog_as.bin"] == old || files.hasFile("prog_as.bin~"));
    return 0;
  }
  if (status == 1) {
    // Nothing created or changed.
    FUZZ_CHECK(files.files.size() == before);
    FUZZ_CHECK(files.files["prog_as.bin"] == old);
    FUZZ_CHECK(!files.err.empty());
    return 0;
  }
  const fuzz::Bytes image = files.files["prog_as.bin"];
  FUZZ_CHECK(!image.empty() && image.size() <= 0x10000);
  FUZZ_CHECK(files.hasFile("prog_as.prn"));
  FUZZ_CHECK(files.hasFile("prog_as.sym"));
  FUZZ_CHECK(files.fileText("prog.d").starts_with("prog_as.bin: prog.s"));

  // What was assembled goes out as DB source and assembles to the same bytes again.
  std::vector<std::string> dbArgs{"sc61860as", "prog.s", "/db"};
  dbArgs.insert(dbArgs.end(), sourceOptions.begin(), sourceOptions.end());
  FUZZ_CHECK(assembleInMemory(platform, dbArgs) == 0);
  FUZZ_CHECK(assembleInMemory(platform, {"sc61860as", "prog_as.s", "/o", "again.bin"}) == 0);
  FUZZ_CHECK(files.files["again.bin"] == image);
  return 0;
}
