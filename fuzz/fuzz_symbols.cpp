// The symbol file: reader, line splitter and expressions together. The fuzz input is
// "symbol.h"; it may include itself, "a.h" and "b.h", and names a small image's addresses.
#include "fuzz_support.h"

namespace {

// LIP $10 / LIA $41 / LIB $00 / LIDP $4017 / STD / CALL $4013 / INCA / CPIA $5B /
// JRNZM $4009 / RTN, a subroutine at $4013 and the text "HELLO".
const fuzz::Bytes image = {0x12, 0x10, 0x02, 0x41, 0x03, 0x00, 0x10, 0x40, 0x17, 0x52,
                           0x78, 0x40, 0x13, 0x42, 0x67, 0x5B, 0x29, 0x08, 0x37, 0x2C,
                           0x02, 0x4D, 0x37, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x00};

void runOnce(const fuzz::Bytes &symbols, const std::vector<std::string> &args) {
  CountingPlatform platform;
  platform.memory.files["p.bin"] = image;
  platform.memory.files["symbol.h"] = symbols;
  platform.memory.putFile("a.h", "AINC EQU $4010 ; from a.h\nIF AINC>$4000\nTXT SAS $4017,$401B\n"
                                 "ENDIF\n");
  platform.memory.putFile("b.h", "INCLUDE(a.h)\nBINC: EQU AINC+1\n");
  const int status = fuzz::runInMemory(platform, args);
  const std::string &console = platform.memory.out;
  FUZZ_CHECK(console.find("DISASSEMBLY COMPLETE\n") != std::string::npos);
  // The listing is written either way; a symbol file that stopped on an error gives status 1.
  const bool symbolError = console.find("\nSymbol read error.\n") != std::string::npos;
  FUZZ_CHECK(status == (symbolError ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Bytes symbols(data, data + size);
  runOnce(symbols, {"sc61860dis", "p.bin", "/adr", "$4000", "$4000"});
  runOnce(symbols, {"sc61860dis", "p.bin", "/adr", "$4000", "$4000", "/ac", "/lo", "/img"});
  return 0;
}
