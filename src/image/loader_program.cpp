#include "image/loader_program.h"

#include <string>

#include "platform/format.h"

namespace {

constexpr std::uint32_t bytesPerLine = 8;
constexpr int firstDataLine = 1000;

} // namespace

void writeLoaderProgram(const MemoryImage &image, std::string_view name, ByteStream &out) {
  std::string shownName;
  for (char c : name)
    shownName += c == '"' || static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  out.writeText(formatText("10 REM %s &%04X-&%04X\n", shownName.c_str(), image.start,
                           image.start + image.length - 1));
  out.writeText(formatText("20 A=&%04X:L=%d\n", image.start, firstDataLine));
  out.writeText("30 READ C:IF C=0 THEN 80\n"
                "40 S=0:FOR I=1 TO C:READ B:POKE A,B:A=A+1:S=S+B:NEXT I\n"
                "50 READ T:IF T<>S THEN 70\n"
                "60 L=L+1:GOTO 30\n"
                "70 PRINT \"SUM ERROR IN\";L:END\n"
                "80 PRINT \"LOADED\":END\n");
  int line = firstDataLine;
  std::string text;
  for (std::uint32_t i = 0; i < image.length; i += bytesPerLine) {
    const std::uint32_t count = std::min(bytesPerLine, image.length - i);
    text = formatText("%d DATA %u", line++, count);
    std::uint32_t sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t b = image.data[i + k];
      text += formatText(",&%02X", b);
      sum += b;
    }
    text += formatText(",&%X\n", sum);
    out.writeText(text);
  }
  out.writeText(formatText("%d DATA 0\n", line));
}
