#include "asm/source_line.h"

#include "symbols/terms.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  return text.substr(i);
}

} // namespace

std::string splitSourceLine(std::string_view line, SourceLine &out) {
  out = SourceLine{};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  bool quoted = false;
  std::size_t codeEnd = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      if (c < 0x20) return "control character in a string";
    } else if (c == ';' || c == '#') {
      codeEnd = i;
      out.comment = line.substr(i + 1);
      break;
    }
  }
  if (quoted) return "string without its closing quote";

  const std::string_view code = line.substr(0, codeEnd);
  out.leadAtColumn0 = !code.empty() && isLabelCharacter(code[0]);
  std::string_view rest;
  out.lead = takeWord(code, rest);
  if (!out.lead.empty() && !rest.empty() && rest[0] == ':') {
    out.leadColon = true;
    rest.remove_prefix(1);
  }
  out.rest = rest;
  return {};
}

std::string_view takeWord(std::string_view text, std::string_view &rest) {
  text = skipBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && isLabelCharacter(text[end]))
    ++end;
  rest = text.substr(end);
  return text.substr(0, end);
}

std::vector<std::string> splitOperands(std::string_view text) {
  std::vector<std::string> operands;
  appendOperands(text, operands);
  return operands;
}

void appendOperands(std::string_view text, std::vector<std::string> &out) {
  if (skipBlanks(text).empty()) return;
  out.emplace_back();
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') {
      out.emplace_back();
      continue;
    }
    if (!quoted && isBlank(c)) continue;
    out.back().push_back(c);
  }
}
