/*
 * Describes the models that a cassette machine-code file can be written for, turns a wanted file
 * name into the codes a model's tape carries, and builds or checks the byte sequence of such a
 * file. tapeModelFor normalises a name and looks it up in the model table, then in the alias
 * table. tapeNameFor and machineCodeTapeBytes produce the tape bytes, each with its stop-bit
 * framing. MachineCodeParser reads the same layout back one value at a time as a state machine
 * with the writer's block sizes and checksum rules, so the two must change together.
 */
#include "image/tape_file.h"

#include <algorithm>

namespace {

// Identity bytes that open a machine-code file, one per group; tapeIdentity maps them back.
constexpr std::uint8_t oldMachineCode = 0x26;
constexpr std::uint8_t newMachineCode = 0x76;
// Sits at position 7 of a name block, after the seven name codes.
constexpr std::uint8_t nameBlockEnd = 0xF5;
constexpr std::size_t nameLength = 7;
constexpr std::size_t blockSize = 8;
// Other groups put a checksum after every 120 data bytes and reset it. The old group puts one
// after every 8 bytes but resets only every 80, so each old checksum covers everything since the
// last multiple of 80.
constexpr std::uint32_t newChecksumEvery = 120;
constexpr std::uint32_t oldChecksumEvery = 8;
constexpr std::uint32_t oldSumResetEvery = 80;
// The old group ends with one 0xF0; the others end with two 0xFF and a final checksum.
constexpr std::uint8_t newEndMark = 0xFF;
constexpr std::uint8_t oldEndMark = 0xF0;

// Stop bits after the high / low nibble: the old group frames every byte alike, the others
// frame identity, name and header more loosely than the data.
constexpr std::uint8_t oldHighStops = 4;
constexpr std::uint8_t oldLowStops = 5;
constexpr std::uint8_t newHighStops = 1;
constexpr std::uint8_t newHeadLowStops = 5;

// clang-format off
constexpr TapeModel models[] = {
    {"PC-1245", TapeGroup::old, 5, true},       {"PC-1250", TapeGroup::old, 5, true},
    {"PC-1251", TapeGroup::old, 5, true},       {"PC-1255", TapeGroup::old, 5, true},
    {"PC-1260", TapeGroup::newer, 3, false},    {"PC-1261", TapeGroup::newer, 3, false},
    {"PC-1262", TapeGroup::newer, 3, false},    {"PC-1350", TapeGroup::newer, 3, false},
    {"PC-1401", TapeGroup::newer, 2, true},     {"PC-1402", TapeGroup::newer, 2, true},
    {"PC-1403", TapeGroup::newer, 3, false},    {"PC-1421", TapeGroup::newer, 2, true},
    {"PC-1425", TapeGroup::newer, 3, false},    {"PC-1445", TapeGroup::newer, 3, false},
    {"PC-1450", TapeGroup::newer, 3, false},    {"PC-1460", TapeGroup::newer, 3, false},
    {"PC-1280", TapeGroup::extended, 3, false}, {"PC-1360", TapeGroup::extended, 3, false},
    {"PC-1475", TapeGroup::extended, 3, false},
};

/// Machines that load like a model of the table: written name (upper case, no "-", no "PC"
/// prefix) and the model's.
struct Alias {
  std::string_view name;
  std::string_view model;
};
constexpr Alias aliases[] = {
    {"1252", "PC-1251"},  {"1253", "PC-1251"},   {"3", "PC-1251"},      {"3A", "PC-1251"},
    {"1403H", "PC-1403"}, {"1404G", "PC-1403"},  {"1405G", "PC-1403"},  {"1415G", "PC-1403"},
    {"EL5500", "PC-1401"}, {"EL5500II", "PC-1401"}, {"EL5500III", "PC-1403"},
    {"EL5510", "PC-1421"}, {"EL5520", "PC-1450"}, {"2500", "PC-1350"},
    {"1285", "PC-1280"},  {"1365", "PC-1360"},   {"1470U", "PC-1475"},
};
// clang-format on

/// The old group's character codes, by ASCII character; 0 where it has none.
std::uint8_t oldCharacterCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 0x40);
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 0x51);
  constexpr std::string_view signs = " \"?!#%$,;:@&()><=+-*/^.~_";
  constexpr std::uint8_t codes[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x18, 0x1B, 0x1C,
                                    0x1D, 0x1E, 0x1F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                    0x36, 0x37, 0x38, 0x39, 0x4A, 0x4D, 0x4E};
  static_assert(sizeof(codes) == signs.size());
  const std::size_t at = signs.find(c);
  return at == std::string_view::npos ? 0 : codes[at];
}

// Inverts oldCharacterCode by trying printable ASCII in order; the first match wins, and '?'
// stands for an unmatched code.
char oldCharacter(std::uint8_t code) {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (oldCharacterCode(static_cast<char>(c)) == code) return static_cast<char>(c);
  }
  return '?';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// e.g. 0x5A becomes 0xA5; the cast drops the bits shifted above eight.
std::uint8_t swapNibbles(std::uint8_t b) {
  return static_cast<std::uint8_t>((b << 4u) | (b >> 4u));
}

// Case, hyphens, spaces and a leading "PC" are ignored, so "pc-1350", "PC 1350" and "1350" all
// give "1350".
std::string normalModelName(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c != '-' && c != ' ') text += upper(c);
  }
  if (text.starts_with("PC")) text.erase(0, 2);
  return text;
}

} // namespace

std::span<const TapeModel> tapeModels() {
  return models;
}

// e.g. "PC-3" normalises to "3", matches an alias and recurses to the PC-1251 entry.
std::optional<TapeModel> tapeModelFor(std::string_view name) {
  const std::string wanted = normalModelName(name);
  if (wanted.empty()) return std::nullopt;
  for (const TapeModel &model : models) {
    if (normalModelName(model.name) == wanted) return model;
  }
  for (const Alias &alias : aliases) {
    if (alias.name == wanted) return tapeModelFor(alias.model);
  }
  return std::nullopt;
}

bool isFourBitModel(std::string_view name) {
  const std::string wanted = normalModelName(name);
  for (const std::string_view model : {"1211", "1246", "1247", "1248", "1430", "1431"}) {
    if (wanted == model) return true;
  }
  return false;
}

TapeModel defaultTapeModel() {
  return *tapeModelFor("1350");
}

std::string_view tapeGroupName(TapeGroup group) {
  switch (group) {
  case TapeGroup::old:
    return "old";
  case TapeGroup::newer:
    return "new";
  case TapeGroup::extended:
    return "extended";
  }
  return "new";
}

// Keeps at most seven characters and sets cut when more were given. A character becomes upper case
// when the model wants capitals. It becomes a space when it is a control character, non-ASCII or
// '_', or when it has no old code in the old group. Each such change sets changed.
TapeName tapeNameFor(std::string_view wanted, const TapeModel &model) {
  TapeName name;
  name.cut = wanted.size() > nameLength;
  for (std::size_t i = 0; i < wanted.size() && name.length < nameLength; ++i) {
    char c = wanted[i];
    const auto code = static_cast<unsigned char>(c);
    if (model.upperCaseName && upper(c) != c) {
      c = upper(c);
      name.changed = true;
    }
    if (code < 0x20 || code >= 0x7F || c == '_') {
      c = ' ';
      name.changed = true;
    }
    std::uint8_t tapeCode = static_cast<std::uint8_t>(c);
    if (model.group == TapeGroup::old) {
      tapeCode = oldCharacterCode(c);
      if (tapeCode == 0) {
        c = ' ';
        tapeCode = oldCharacterCode(c);
        name.changed = true;
      }
    }
    name.text += c;
    name.codes[name.length++] = tapeCode;
  }
  return name;
}

std::vector<TapeByte> machineCodeTapeBytes(const TapeModel &model, const TapeName &name,
                                           std::uint32_t address,
                                           std::span<const std::uint8_t> data) {
  const bool old = model.group == TapeGroup::old;
  const std::uint8_t headHigh = old ? oldHighStops : newHighStops;
  const std::uint8_t headLow = old ? oldLowStops : newHeadLowStops;
  const std::uint8_t bodyHigh = old ? oldHighStops : newHighStops;
  const std::uint8_t bodyLow = old ? oldLowStops : model.bodyStops;
  std::vector<TapeByte> bytes;
  bytes.reserve(data.size() + data.size() / oldChecksumEvery + 32);
  const auto head = [&](std::uint8_t value) { bytes.push_back({value, headHigh, headLow}); };
  const auto body = [&](std::uint8_t value) { bytes.push_back({value, bodyHigh, bodyLow}); };

  head(old ? oldMachineCode : newMachineCode);
  std::array<std::uint8_t, blockSize> nameBlock{};
  // Stored in reverse, with the first character at index 6; unused leading positions stay 0.
  for (std::size_t i = 0; i < name.length; ++i)
    nameBlock[nameLength - 1 - i] = name.codes[i];
  nameBlock[nameLength] = nameBlockEnd;
  const auto size = static_cast<std::uint32_t>(data.size());
  // Bytes 4–5 hold the address and 6–7 the size minus one, high byte first; e.g. 16 bytes at
  // 0xC000 give 00 00 00 00 C0 00 00 0F.
  const std::array<std::uint8_t, blockSize> header{0,
                                                   0,
                                                   0,
                                                   0,
                                                   static_cast<std::uint8_t>(address >> 8u),
                                                   static_cast<std::uint8_t>(address),
                                                   static_cast<std::uint8_t>((size - 1) >> 8u),
                                                   static_cast<std::uint8_t>(size - 1)};
  // Block bytes go onto tape nibble-swapped, and each block's checksum is taken over those swapped
  // values, restarting per block.
  for (const auto &block : {nameBlock, header}) {
    TapeChecksum sum;
    for (std::uint8_t b : block) {
      head(swapNibbles(b));
      sum.add(swapNibbles(b));
    }
    head(sum.value());
  }

  TapeChecksum sum;
  for (std::uint32_t i = 1; i <= size; ++i) {
    const std::uint8_t value = data[i - 1];
    body(value);
    sum.add(value);
    // e.g. old group, 16 bytes: checksums follow bytes 8 and 16, and the second also covers bytes
    // 1–8.
    if (old) {
      if (i % oldChecksumEvery == 0) {
        body(sum.value());
        if (i % oldSumResetEvery == 0) sum.reset();
      }
    } else if (i % newChecksumEvery == 0 && i != size) {
      body(sum.value());
      sum.reset();
    }
  }
  if (old) {
    body(oldEndMark);
  } else {
    body(newEndMark);
    // The first end mark counts into the final checksum; the second does not.
    sum.add(newEndMark);
    body(newEndMark);
    body(sum.value());
  }
  return bytes;
}

// Any unlisted value is reported as other in the newer group.
TapeIdentity tapeIdentity(std::uint8_t value) {
  switch (value) {
  case oldMachineCode:
    return {TapeFileKind::machineCode, TapeGroup::old};
  case newMachineCode:
    return {TapeFileKind::machineCode, TapeGroup::newer};
  case 0x20:
  case 0x21:
    return {TapeFileKind::basic, TapeGroup::old};
  case 0x24:
    return {TapeFileKind::data, TapeGroup::old};
  case 0x70:
  case 0x71:
    return {TapeFileKind::basic, TapeGroup::newer};
  case 0x72:
  case 0x73:
    return {TapeFileKind::basic, TapeGroup::extended};
  case 0x74:
    return {TapeFileKind::data, TapeGroup::newer};
  default:
    return {TapeFileKind::other, TapeGroup::newer};
  }
}

std::string tapeNameFromBlock(std::span<const std::uint8_t, 8> block, TapeGroup group) {
  // Empty unless position 7 carries the end mark. Codes are read from index 6 down to 0, reversing
  // the writer's order, and zero padding is skipped.
  if (swapNibbles(block[nameLength]) != nameBlockEnd) return {};
  std::string name;
  for (std::size_t i = nameLength; i-- > 0;) {
    const std::uint8_t code = swapNibbles(block[i]);
    if (code == 0) continue;
    if (group == TapeGroup::old)
      name += oldCharacter(code);
    else
      name += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?';
  }
  return name;
}

MachineCodeParser::Step MachineCodeParser::take(std::uint8_t value) {
  switch (state_) {
  case State::name:
  case State::header:
    block_[inBlock_++] = value;
    sum_.add(value);
    if (inBlock_ == blockSize) state_ = state_ == State::name ? State::nameSum : State::headerSum;
    return Step::more;
  case State::nameSum:
  case State::headerSum: {
    if (value != sum_.value()) return Step::badChecksum;
    sum_.reset();
    inBlock_ = 0;
    if (state_ == State::nameSum) {
      if (swapNibbles(block_[nameLength]) != nameBlockEnd) return Step::badBlock;
      name_ = tapeNameFromBlock(block_, group_);
      state_ = State::header;
      return Step::more;
    }
    std::array<std::uint8_t, blockSize> b{};
    std::transform(block_.begin(), block_.end(), b.begin(), swapNibbles);
    address_ = (std::uint32_t{b[4]} << 8u) | b[5];
    size_ = ((std::uint32_t{b[6]} << 8u) | b[7]) + 1;
    // The data must fit below 0x10000: address 0xF000 with size 0x1000 ends exactly at the top and
    // passes, and one byte more is rejected.
    if (address_ + size_ > 0x10000) return Step::badBlock;
    data_.reserve(size_);
    state_ = State::data;
    return Step::more;
  }
  case State::data:
    return dataByte(value);
  case State::dataSum: {
    if (value != sum_.value()) return Step::badChecksum;
    const auto taken = static_cast<std::uint32_t>(data_.size());
    // The old group keeps summing across checksums until a multiple of 80 bytes, as the writer
    // does.
    if (group_ != TapeGroup::old || taken % oldSumResetEvery == 0) sum_.reset();
    state_ = taken == size_ ? State::firstEndMark : State::data;
    return Step::more;
  }
  case State::firstEndMark:
    if (group_ == TapeGroup::old) {
      if (value != oldEndMark) return Step::badBlock;
      state_ = State::finished;
      return Step::done;
    }
    if (value != newEndMark) return Step::badBlock;
    sum_.add(value);
    state_ = State::secondEndMark;
    return Step::more;
  case State::secondEndMark:
    if (value != newEndMark) return Step::badBlock;
    state_ = State::finalSum;
    return Step::more;
  case State::finalSum:
    if (value != sum_.value()) return Step::badChecksum;
    state_ = State::finished;
    return Step::done;
  case State::finished:
    return Step::badBlock;
  }
  return Step::badBlock;
}

MachineCodeParser::Step MachineCodeParser::dataByte(std::uint8_t value) {
  data_.push_back(value);
  sum_.add(value);
  const auto taken = static_cast<std::uint32_t>(data_.size());
  if (group_ == TapeGroup::old) {
    // For the old group, the every-8 test comes first, so a final partial block goes straight to
    // the end mark: 12 bytes get one checksum, after byte 8.
    if (taken % oldChecksumEvery == 0)
      state_ = State::dataSum;
    else if (taken == size_)
      state_ = State::firstEndMark;
  } else if (taken == size_) {
    state_ = State::firstEndMark;
  } else if (taken % newChecksumEvery == 0) {
    state_ = State::dataSum;
  }
  return Step::more;
}
