#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The three families of cassette formats: they differ in identity, framing, checksums and the
/// character set of names.
enum class TapeGroup : std::uint8_t { old, newer, extended };

/// A model as the tape writer needs it.
struct TapeModel {
  std::string_view name; ///< "PC-1350"
  TapeGroup group;
  std::uint8_t bodyStops; ///< stop bits after the second nibble of a data byte
  bool upperCaseName;     ///< the machine keeps names in capitals
};

/// Every model the writer knows, in the order the help lists them.
std::span<const TapeModel> tapeModels();
/// The model for "1350", "PC-1350", "pc1350" and the names of the machines that load alike
/// ("EL-5500", "PC-3", "1470U", ...); nullopt for anything else.
std::optional<TapeModel> tapeModelFor(std::string_view name);
/// A model of the 4-bit family ("1211", "PC-1246", "1430", ...): its tapes hold no machine code.
bool isFourBitModel(std::string_view name);
/// The model a "/wav" run writes for when none is chosen.
TapeModel defaultTapeModel();
std::string_view tapeGroupName(TapeGroup group);

/// One byte as it goes onto the tape: its tape value (first nibble sent = high nibble) and the
/// stop bits after each of its nibbles.
struct TapeByte {
  std::uint8_t value;
  std::uint8_t highStops;
  std::uint8_t lowStops;
};

/// A file name as the tape carries it.
struct TapeName {
  std::string text;                    ///< the name as the machine shows it
  std::array<std::uint8_t, 7> codes{}; ///< character codes, first character first
  std::size_t length = 0;
  bool cut = false;     ///< the wanted name was longer than 7 characters
  bool changed = false; ///< characters were changed (case, or none in the machine's set)
};

/// The name the tape gets for a wanted name (e.g. the output file's base name).
TapeName tapeNameFor(std::string_view wanted, const TapeModel &model);

/// The whole machine-code file of a model as tape bytes: identity, name, header, data with
/// their checksums, end marks. Needs 1 to 65536 bytes with address + size <= 65536.
std::vector<TapeByte> machineCodeTapeBytes(const TapeModel &model, const TapeName &name,
                                           std::uint32_t address,
                                           std::span<const std::uint8_t> data);

/// The checksum the tape formats use, over tape values: the high nibble is added with the carry
/// put back in, the low nibble with the carry dropped.
class TapeChecksum {
public:
  void add(std::uint8_t value) {
    sum_ += value >> 4u;
    if (sum_ > 0xFF) sum_ = sum_ - 0x100 + 1;
    sum_ = (sum_ + (value & 0x0Fu)) & 0xFFu;
  }
  std::uint8_t value() const { return static_cast<std::uint8_t>(sum_); }
  void reset() { sum_ = 0; }

private:
  std::uint32_t sum_ = 0;
};

/// What the identity byte at the head of a tape file says it holds.
enum class TapeFileKind : std::uint8_t { machineCode, basic, data, other };

struct TapeIdentity {
  TapeFileKind kind = TapeFileKind::other;
  TapeGroup group = TapeGroup::newer;
};
TapeIdentity tapeIdentity(std::uint8_t value);

/// The name in a name block of 8 tape values; empty when the block is not one.
std::string tapeNameFromBlock(std::span<const std::uint8_t, 8> block, TapeGroup group);

/// Takes the tape values of a machine-code file after its identity, one at a time, and checks
/// them.
class MachineCodeParser {
public:
  enum class Step : std::uint8_t {
    more,        ///< the file goes on
    done,        ///< the file is complete and every checksum matched
    badChecksum, ///< the value was a checksum that does not match
    badBlock,    ///< the value cannot stand where it does (a header out of range, a wrong mark)
  };
  explicit MachineCodeParser(TapeGroup group) : group_(group) {}

  Step take(std::uint8_t value);

  const std::string &name() const { return name_; }
  std::uint32_t address() const { return address_; }
  /// Data bytes taken so far.
  const std::vector<std::uint8_t> &data() const { return data_; }
  /// The number of data bytes the header announces (0 before the header is read).
  std::uint32_t size() const { return size_; }
  /// True while the value taken next belongs to the name or header block.
  bool inHeader() const { return state_ <= State::headerSum; }

private:
  enum class State : std::uint8_t {
    name,
    nameSum,
    header,
    headerSum,
    data,
    dataSum,
    firstEndMark,
    secondEndMark,
    finalSum,
    finished
  };
  Step dataByte(std::uint8_t value);

  TapeGroup group_;
  State state_ = State::name;
  std::array<std::uint8_t, 8> block_{};
  std::size_t inBlock_ = 0;
  TapeChecksum sum_;
  std::string name_;
  std::uint32_t address_ = 0;
  std::uint32_t size_ = 0;
  std::vector<std::uint8_t> data_;
};
