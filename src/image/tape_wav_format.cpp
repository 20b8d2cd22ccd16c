/*
 * Writes a memory image as a cassette WAV and reads tape files back out of a WAV recording.
 * Writing turns the image into tape bytes, then into symbols, writes a WAV header sized from their
 * frame count, and renders the square wave through PcmSink, which turns it into 8- or 16-bit PCM.
 * Reading feeds the samples from WavSampleReader through CrossingDetector into TapeBitReader.
 * readTapeRecording then loops: find a lead-in, read the identity byte, read the machine code or
 * the name block, and pass the rest of the tone. readTapeWav lists each file found and copies the
 * chosen one into the image.
 */
#include "image/tape_wav_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "image/tape_signal.h"
#include "image/wav_file.h"

namespace {

// isTapeWavRate refuses rates outside this range.
constexpr std::uint32_t lowestWriteRate = 8000;
constexpr std::uint32_t highestWriteRate = 96000;
/// The writer's level: seven tenths of full scale leaves room for the sound card's filters.
constexpr float writeLevel = 0.7f;
// Samples read per more() call; the crossings of each block are appended to the reader's list.
constexpr std::size_t readBlock = 8192;

/// Converts the rendered signal to PCM samples and writes them.
class PcmSink : public TapeSignalSink {
public:
  PcmSink(ByteStream &out, std::uint16_t bits) : out_(out), bits_(bits) {}
  void samples(std::span<const float> block) override {
    // 8-bit PCM is unsigned, centred on 128. For example, 0.7 gives 128.5 + 88.9 = 217.4, stored
    // as 217.
    if (bits_ == 8) {
      bytes_.resize(block.size());
      // Samples lie between -1 and 1: the sums are positive, and truncation rounds them.
      for (std::size_t i = 0; i < block.size(); ++i)
        bytes_[i] = static_cast<std::uint8_t>(128.5f + block[i] * 127.0f);
    } else if constexpr (std::endian::native == std::endian::little) {
      // The samples as they lie in memory are the file's bytes: converted several at a time.
      words_.resize(block.size());
      // The 32768.5 offset keeps the sum positive, so truncation rounds; subtracting 32768
      // restores the sign. For example, 0.7 gives 55705.4, then 55705 - 32768 = 22937.
      for (std::size_t i = 0; i < block.size(); ++i)
        words_[i] = static_cast<std::int16_t>(
            static_cast<std::int32_t>(32768.5f + block[i] * 32767.0f) - 32768);
      // The return skips the common write of bytes_ at the end.
      out_.writeRaw(words_.data(), words_.size() * 2);
      return;
    } else {
      // WAV samples are little-endian, so on other machines each value is split by hand, low byte
      // first.
      bytes_.resize(block.size() * 2);
      for (std::size_t i = 0; i < block.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(
            static_cast<std::int32_t>(32768.5f + block[i] * 32767.0f) - 32768);
        bytes_[2 * i] = static_cast<std::uint8_t>(v);
        bytes_[2 * i + 1] = static_cast<std::uint8_t>(v >> 8u);
      }
    }
    out_.writeRaw(bytes_.data(), bytes_.size());
  }

private:
  ByteStream &out_;
  std::uint16_t bits_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::int16_t> words_;
};

/// Crossings from the samples of a WAV file's first channel.
class WavCrossings : public CrossingSource {
public:
  WavCrossings(ByteStream &in, const WavFormat &format)
      : samples_(in, format), detector_(format.rate) {}
  bool more(std::vector<double> &crossings) override {
    // Zero samples means the recording is over; a short last block is fed with only its count.
    const std::size_t count = samples_.read(block_);
    if (count == 0) return false;
    detector_.feed(std::span<const float>(block_.data(), count), crossings);
    return true;
  }

private:
  WavSampleReader samples_;
  CrossingDetector detector_;
  std::array<float, readBlock> block_{};
};

// Only a failed byte comes here: ended maps to endsEarly, and anything else to damaged.
TapeFileFound::Problem problemFor(TapeBitReader::Status status) {
  return status == TapeBitReader::Status::ended ? TapeFileFound::Problem::endsEarly
                                                : TapeFileFound::Problem::damaged;
}

/// Reads a machine-code file after its identity.
void readMachineCode(TapeBitReader &bits, TapeFileFound &file, double rate) {
  // The parser takes the bytes one at a time and reports more until the file is complete or wrong.
  MachineCodeParser parser(file.group);
  for (;;) {
    const TapeBitReader::Byte byte = bits.readByte();
    if (byte.status != TapeBitReader::Status::ok) {
      file.problem = problemFor(byte.status);
      // Sample positions become seconds by dividing by the rate.
      file.problemSeconds = byte.at / rate;
      break;
    }
    const MachineCodeParser::Step step = parser.take(byte.value);
    if (step == MachineCodeParser::Step::more) continue;
    // Any step other than more or done is an error: badChecksum maps to checksum, and every other
    // step to damaged.
    if (step != MachineCodeParser::Step::done) {
      file.problem = step == MachineCodeParser::Step::badChecksum ? TapeFileFound::Problem::checksum
                                                                  : TapeFileFound::Problem::damaged;
      file.problemSeconds = byte.at / rate;
    }
    break;
  }
  // Name and address are kept even after a problem, so the listing can show them; the data is kept
  // only from a clean file.
  file.name = parser.name();
  file.address = parser.address();
  if (file.problem == TapeFileFound::Problem::none) file.data = parser.data();
}

/// Reads the name block of a file this reader does not load.
void readOtherName(TapeBitReader &bits, TapeFileFound &file) {
  std::array<std::uint8_t, 8> block{};
  // If any of the eight bytes fails, the name stays empty.
  for (std::uint8_t &value : block) {
    const TapeBitReader::Byte byte = bits.readByte();
    if (byte.status != TapeBitReader::Status::ok) return;
    value = byte.value;
  }
  file.name = tapeNameFromBlock(block, file.group);
}

std::string_view kindName(const TapeFileFound &file) {
  switch (file.kind) {
  case TapeFileKind::machineCode:
    return "machine code";
  case TapeFileKind::basic:
    return "BASIC program";
  case TapeFileKind::data:
    return "data file";
  case TapeFileKind::other:
    break;
  }
  return "file";
}

std::string_view problemText(TapeFileFound::Problem problem) {
  switch (problem) {
  case TapeFileFound::Problem::checksum:
    return "checksum error";
  case TapeFileFound::Problem::damaged:
    return "damaged signal";
  case TapeFileFound::Problem::endsEarly:
    return "recording ends";
  case TapeFileFound::Problem::none:
    break;
  }
  return "";
}

} // namespace

bool isTapeWavRate(std::uint32_t rate) {
  return rate >= lowestWriteRate && rate <= highestWriteRate;
}

bool isTapeWavBits(std::uint32_t bits) {
  return bits == 8 || bits == 16;
}

// The sum may reach 0x10000 exactly. For example, start 0xFF00 with length 0x100 is accepted,
// while length 0x101 is refused.
WriteRefusal tapeImageProblem(const MemoryImage &image) {
  if (image.length == 0) return WriteRefusal::noBytes;
  if (image.start + image.length > 0x10000) return WriteRefusal::pastLastAddress;
  return WriteRefusal::none;
}

void writeTapeWav(const MemoryImage &image, const TapeName &name, const TapeWavSettings &settings,
                  ByteStream &out) {
  const std::vector<TapeByte> bytes =
      machineCodeTapeBytes(settings.model, name, image.start,
                           std::span<const std::uint8_t>(image.data.data(), image.length));
  const std::vector<TapeSymbol> symbols =
      tapeSymbols(bytes, settings.model.group, settings.leadInBits);
  // The header's frame count comes from the same tapeSignalFrames the renderer uses, so the header
  // matches the samples written.
  const std::vector<std::uint8_t> header =
      wavHeader(settings.rate, settings.bits, tapeSignalFrames(symbols.size(), settings.rate));
  out.writeRaw(header.data(), header.size());
  PcmSink sink(out, settings.bits);
  renderTapeSignal(symbols, settings.rate, writeLevel, sink);
  const std::uint64_t dataBytes =
      tapeSignalFrames(symbols.size(), settings.rate) * (settings.bits / 8u);
  // A RIFF chunk of odd size is followed by one zero pad byte. The string literal's terminating
  // zero is that byte.
  if ((dataBytes & 1u) != 0) out.writeRaw("", 1);
}

TapeRecording readTapeRecording(ByteStream &in) {
  TapeRecording recording;
  WavFormat format;
  recording.error = readWavHeader(in, format);
  if (!recording.error.empty()) return recording;
  WavCrossings crossings(in, format);
  TapeBitReader bits(crossings, format.rate);
  const double rate = format.rate;
  // Each pass handles at most one file, and then searches for the next lead-in from where the
  // reader stands.
  while (bits.findLeadIn()) {
    const TapeBitReader::Byte identity = bits.readByte();
    // If the identity byte is unreadable, no file is recorded and the search goes on.
    if (identity.status != TapeBitReader::Status::ok) continue;
    const TapeIdentity what = tapeIdentity(identity.value);
    // An unknown identity is not listed; its tone is passed over.
    if (what.kind == TapeFileKind::other) {
      bits.skipTone();
      continue;
    }
    TapeFileFound file;
    file.kind = what.kind;
    file.group = what.group;
    file.seconds = identity.at / rate;
    if (what.kind == TapeFileKind::machineCode)
      readMachineCode(bits, file, rate);
    else
      readOtherName(bits, file);
    recording.files.push_back(std::move(file));
    // The rest of the tone is passed before the next lead-in search.
    bits.skipTone();
  }
  return recording;
}

LoadResult readTapeWav(ByteStream &in, Console &console, const LoadAddresses &addresses,
                       MemoryImage &image, std::string_view wantedName) {
  const TapeRecording recording = readTapeRecording(in);
  if (!recording.error.empty()) {
    console.say("WAV file not readable: %s.\n", recording.error.c_str());
    return LoadResult::failed;
  }
  // Every file is still listed; chosen is only the first clean machine-code file whose name
  // matches, or the first clean one when no name is wanted.
  const TapeFileFound *chosen = nullptr;
  for (const TapeFileFound &file : recording.files) {
    const std::string_view kind = kindName(file);
    if (file.kind != TapeFileKind::machineCode) {
      console.say("Tape : %.*s \"%s\" at %.2f s, skipped\n", static_cast<int>(kind.size()),
                  kind.data(), file.name.c_str(), file.seconds);
      continue;
    }
    if (file.problem != TapeFileFound::Problem::none) {
      const std::string_view problem = problemText(file.problem);
      console.say("Tape : machine code \"%s\" at %.2f s: %.*s at %.2f s, not used\n",
                  file.name.c_str(), file.seconds, static_cast<int>(problem.size()), problem.data(),
                  file.problemSeconds);
      continue;
    }
    console.say("Tape : machine code \"%s\" at %.2f s, &%04X-&%04X (%u bytes)\n", file.name.c_str(),
                file.seconds, file.address,
                static_cast<unsigned>(file.address + file.data.size() - 1),
                static_cast<unsigned>(file.data.size()));
    if (!chosen && (wantedName.empty() || file.name == wantedName)) chosen = &file;
  }
  // This is checked after the listing, so an empty recording prints only this message.
  if (recording.files.empty()) {
    console.say("No tape file in the recording.\n");
    return LoadResult::failed;
  }
  if (!chosen) {
    if (wantedName.empty())
      console.say("No machine code file to load on the tape.\n");
    else
      console.say("No machine code file \"%.*s\" to load on the tape.\n",
                  static_cast<int>(wantedName.size()), wantedName.data());
    return LoadResult::failed;
  }
  const auto size = static_cast<std::uint32_t>(chosen->data.size());
  std::uint32_t start = chosen->address;
  // A first address replaces the file's own load address.
  if (addresses.count > 0) start = addresses.values[0];
  // For example, start 0xF000 with 0x1001 bytes reaches 0x10001 and is refused.
  if (start + size > 0x10000) {
    console.say("Illigal Address\n");
    return LoadResult::failed;
  }
  if (!image.allocate(size)) {
    console.say("Output Buffer Not Allocated.\n");
    return LoadResult::failed;
  }
  std::copy(chosen->data.begin(), chosen->data.end(), image.data.begin());
  image.start = start;
  image.length = size;
  // end is inclusive: the last address written.
  image.end = start + size - 1;
  // With no second address, the execute address is 0.
  image.execute = addresses.count > 1 ? addresses.values[1] : 0;
  return LoadResult::loaded;
}
