/*
 * Turns a line's plain text into HTML. printLine fills a reused buffer and records where each part
 * lies, and print walks those parts in order, escaping the gaps between them. The label becomes a
 * definition, operands with a known label or image address become links, and image addresses in
 * comments link to their lines. Label links name "#L:" plus the label, which is the id
 * appendDefinition writes.
 */
#include "disasm/page_printer.h"

#include <algorithm>
#include <array>

#include "platform/format.h"

namespace {

/// Letters, digits, "_" and "@": what label names are made of.
constexpr auto labelCharacters = [] {
  // Built at compile time and indexed by unsigned byte value; bytes from 0x80 up are never label
  // characters.
  std::array<bool, 256> label{};
  for (std::size_t c = 0; c < label.size(); ++c)
    label[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '@';
  return label;
}();

bool isLabelCharacter(char c) {
  return labelCharacters[static_cast<unsigned char>(c)];
}

bool isHexDigit(char c) {
  // Uppercase only, so "402c" in a comment is never taken for an address.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

std::uint32_t hexValue(std::string_view digits) {
  std::uint32_t value = 0;
  // Expects digits that already passed isHexDigit; "402C" gives 4*4096 + 2*16 + 12 = 16428.
  for (const char c : digits)
    value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  return value;
}

bool allHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isHexDigit);
}

/// Characters that appendEscaped passes on unchanged.
constexpr auto plainCharacters = [] {
  std::array<bool, 256> plain{};
  // Starting at 0x20 leaves control bytes unplain; bytes 0x80 and up count as plain, so UTF-8 text
  // passes through whole.
  for (std::size_t c = 0x20; c < plain.size(); ++c)
    plain[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != 0x7F;
  plain['\t'] = true;
  plain['\n'] = true;
  return plain;
}();

/// A fragment that names the id prefix + name: characters beyond the plain ones percent-encoded,
/// which the browser decodes before it looks the id up.
void appendFragment(std::string &out, std::string_view prefix, std::string_view name) {
  out += '#';
  out += prefix;
  for (const char c : name) {
    // Label characters, "." and "-" go in as they are; any other byte becomes "%" plus two hex
    // digits, which the browser decodes back into the name.
    if (isLabelCharacter(c) || c == '.' || c == '-') {
      out += c;
    } else {
      out += '%';
      appendHex(out, static_cast<unsigned char>(c), 2);
    }
  }
}

/// Text that appendEscaped would pass on unchanged.
bool isPlainText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return plainCharacters[static_cast<unsigned char>(c)]; });
}

std::string_view part(std::string_view text, const PrintedParts::Part &part) {
  return text.substr(part.begin, part.end - part.begin);
}

} // namespace

bool isPlainLabelName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), isLabelCharacter);
}

void appendEscaped(std::string &out, std::string_view text, bool attribute) {
  // Runs of plain characters go in whole; only the characters between them are looked at.
  const char *p = text.data();
  const char *const end = p + text.size();
  for (;;) {
    const char *run = p;
    while (run != end && plainCharacters[static_cast<unsigned char>(*run)])
      ++run;
    out.append(p, static_cast<std::size_t>(run - p));
    if (run == end) return;
    switch (*run) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += attribute ? "&quot;" : "\"";
      break;
    default:
      // Control characters and DEL; "\t" and "\n" are plain.
      out += "&#183;";
    }
    p = run + 1;
  }
}

void appendLabelLink(std::string &out, std::string_view name, std::string_view shown) {
  // Only a name made of label characters can sit in an unquoted href without encoding, and only
  // plain shown text may skip escaping.
  if (isPlainLabelName(name) && isPlainText(shown)) {
    // The usual case, put in place at once: a page of a dense image has a hundred thousand.
    constexpr std::string_view open = "<a href=#L:";
    constexpr std::string_view close = "</a>";
    const std::size_t at = out.size();
    // Sizes the string exactly once: name "LOOP" shown as "LOOP" adds 11 + 4 + 1 + 4 + 4 = 24
    // bytes for <a href=#L:LOOP>LOOP</a>.
    out.resize(at + open.size() + 1 + close.size() + name.size() + shown.size());
    char *p = out.data() + at;
    p = std::copy(open.begin(), open.end(), p);
    p = std::copy(name.begin(), name.end(), p);
    *p++ = '>';
    p = std::copy(shown.begin(), shown.end(), p);
    std::copy(close.begin(), close.end(), p);
    return;
  }
  out += "<a href=";
  appendFragment(out, "L:", name);
  out += '>';
  appendEscaped(out, shown);
  out += "</a>";
}

void appendAddressLink(std::string &out, std::uint32_t address, std::string_view text) {
  out += "<a href=#a";
  out += pageAddressMarker;
  appendHex(out, address, 4);
  out += '>';
  appendEscaped(out, text);
  out += "</a>";
}

void appendDefinition(std::string &out, std::string_view name) {
  out += "<dfn id=\"L:";
  // The id is quoted and escaped as an attribute because the name may hold any character; links
  // reach it through the percent-encoded fragment.
  appendEscaped(out, name, true);
  out += "\">";
  appendEscaped(out, name);
  out += "</dfn>";
}

void PagePrinter::appendComment(std::string &out, std::string_view text) const {
  // "$XXXX" and "XXXXh", four hex digits standing alone, inside the image.
  std::size_t done = 0;
  // Each candidate is five characters from i: "$" and four digits, or four digits and "h".
  for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
    std::size_t digits = 0;
    if (text[i] == '$') {
      digits = i + 1;
      // "$402C5" is skipped because a fifth hex digit follows; the "$" form does not check the
      // character before it.
      if (i + 5 < text.size() && isHexDigit(text[i + 5])) continue;
    } else {
      if (i > 0 && isLabelCharacter(text[i - 1])) continue;
      // The "h" form must stand alone: "X402Ch" and "402Char" are both skipped, since a label
      // character touches them.
      if (text[i + 4] != 'h' || (i + 5 < text.size() && isLabelCharacter(text[i + 5]))) continue;
      digits = i;
    }
    const std::string_view hex = text.substr(digits, 4);
    if (!allHex(hex) || !inImage(hexValue(hex))) continue;
    appendEscaped(out, text.substr(done, i - done));
    appendAddressLink(out, hexValue(hex), text.substr(i, 5));
    done = i + 5;
    i += 4;
  }
  appendEscaped(out, text.substr(done));
}

void PagePrinter::appendOperand(std::string &out, std::string_view text,
                                const OperandTarget &target) const {
  // The comma after the first of two operands stays outside the link.
  std::string_view shown = text;
  // "LOOP," links only "LOOP"; the comma is escaped after the link.
  if (!shown.empty() && shown.back() == ',') shown.remove_suffix(1);
  // A label index past labels_ is treated as no label.
  if (target.label != OperandTarget::noLabel && target.label < labels_.size()) {
    appendLabelLink(out, labels_[target.label].name, shown);
  } else if (target.present && target.use != ReferenceUse::reg && inImage(target.address)) {
    appendAddressLink(out, target.address, shown);
  } else {
    appendEscaped(out, shown);
  }
  appendEscaped(out, text.substr(shown.size()));
}

std::size_t PagePrinter::print(const LineRecord &line, const LineLayout &layout,
                               std::string_view picture, std::string &out) {
  const std::size_t bound = printedSizeBound(line);
  // The buffer only grows, so it is resized only when a line needs more room than any line before
  // it.
  if (text_.size() < bound) text_.resize(bound);
  PrintedParts parts;
  char *const end = printLine(line, layout, text_.data(), &parts);
  const std::string_view text(text_.data(), static_cast<std::size_t>(end - text_.data()));

  std::size_t usesAt = npos;
  std::size_t done = 0;
  if (!line.label.empty()) {
    PrintedParts::Part comment = parts.labelComment;
    // With no label comment, a zero-width comment at the label line's end lets the slices below
    // still cover the whole label line.
    if (comment.begin == comment.end) comment = {parts.labelLine.end, parts.labelLine.end};
    appendEscaped(out, part(text, {0, parts.labelName.begin}));
    appendDefinition(out, line.label);
    appendEscaped(out, part(text, {parts.labelName.end, comment.begin}));
    appendComment(out, part(text, comment));
    appendEscaped(out, part(text, {comment.end, parts.labelLine.end}));
    // Marks the end of the label line's text, before the main line and the picture; without a
    // label, usesAt stays npos.
    usesAt = out.size();
    done = parts.labelLine.end;
  }
  appendEscaped(out, part(text, {done, parts.mainLine}));
  // picture is markup and goes in unescaped, right where the main line begins.
  out += picture;
  done = parts.mainLine;
  for (std::size_t i = 0; i < parts.operand.size(); ++i) {
    const PrintedParts::Part &field = parts.operand[i];
    // Empty operand fields are skipped; line.target is indexed in step with parts.operand.
    if (field.begin == field.end) continue;
    appendEscaped(out, part(text, {done, field.begin}));
    appendOperand(out, part(text, field), line.target[i]);
    done = field.end;
  }
  if (parts.comment.begin != parts.comment.end) {
    appendEscaped(out, part(text, {done, parts.comment.begin}));
    appendComment(out, part(text, parts.comment));
    done = parts.comment.end;
  }
  appendEscaped(out, text.substr(done));
  return usesAt;
}
