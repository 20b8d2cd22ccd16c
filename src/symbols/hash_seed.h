#pragma once

#include <cstdint>

/// A seed for the hash of a table whose keys come from the input, fresh for each call from the
/// system's random source, so that no input can choose keys that pile up in one run of slots.
std::uint64_t freshHashSeed();
