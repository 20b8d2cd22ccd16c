/*
 * Reads the values that follow "/wav" and "/pc" on the command line into TapeWavSettings, and
 * builds the model list for the usage texts. Each taker moves next only past the values it
 * accepts, and returns an empty string or the reason for a refusal.
 */
#include "app/tape_options.h"

#include <charconv>
#include <optional>

namespace {

std::optional<std::uint32_t> decimal(const std::string &text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses "12x", empty text and overflow.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

} // namespace

std::string takeWavValues(const std::vector<std::string> &args, std::size_t &next,
                          TapeWavSettings &tape) {
  if (next >= args.size()) return {};
  const auto rate = decimal(args[next]);
  // A word that is no number is left for the next option, without an error.
  if (!rate) return {};
  if (!isTapeWavRate(*rate))
    return "Invalid sample rate \"" + args[next] + "\" after /wav: 8000 to 96000 Hz.";
  tape.rate = *rate;
  ++next;
  if (next >= args.size()) return {};
  const auto bits = decimal(args[next]);
  if (!bits) return {};
  if (!isTapeWavBits(*bits))
    return "Invalid sample size \"" + args[next] + "\" after /wav: 8 or 16 bits.";
  tape.bits = static_cast<std::uint16_t>(*bits);
  ++next;
  return {};
}

std::string takeTapeModel(const std::vector<std::string> &args, std::size_t &next,
                          TapeWavSettings &tape) {
  if (next >= args.size()) return "/pc needs a model: " + tapeModelList() + ".";
  const auto model = tapeModelFor(args[next]);
  if (!model && isFourBitModel(args[next]))
    return "Model \"" + args[next].substr(0, 16) +
           "\" after /pc loads no machine code from tape (a 4-bit model): " + tapeModelList() + ".";
  // A known name longer than 16 characters is refused too.
  if (!model || args[next].size() > 16)
    return "Unknown model \"" + args[next].substr(0, 16) + "\" after /pc: " + tapeModelList() + ".";
  tape.model = *model;
  ++next;
  return {};
}

std::string tapeModelList() {
  std::string list;
  TapeGroup group = TapeGroup::old;
  bool first = true;
  for (const TapeModel &model : tapeModels()) {
    // Models are listed in runs by group, e.g. "G1 a b; G2 c".
    if (first || model.group != group) {
      if (!first) list += "; ";
      list += tapeGroupName(model.group);
      list += ' ';
      group = model.group;
    } else {
      list += ' ';
    }
    // Drops the first three characters of each model's name.
    list += model.name.substr(3);
    first = false;
  }
  return list;
}
