#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/tape_wav_format.h"

/// Takes the optional RATE and BITS after "/wav" from args[next], moving next past them. Empty,
/// or why a value is refused.
std::string takeWavValues(const std::vector<std::string> &args, std::size_t &next,
                          TapeWavSettings &tape);
/// Takes the MODEL after "/pc" from args[next], moving next past it. Empty, or why it is refused.
std::string takeTapeModel(const std::vector<std::string> &args, std::size_t &next,
                          TapeWavSettings &tape);
/// The models "/pc" takes, by group, for the usage texts.
std::string tapeModelList();
