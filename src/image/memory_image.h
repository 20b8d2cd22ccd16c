#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

/// The one block of SC61860 memory a run works on. Addresses are 32-bit so that values above
/// 65535 given by the user can be recognised and refused.
struct MemoryImage {
  std::vector<std::uint8_t> data; ///< byte i holds address start + i; size() == capacity
  std::uint32_t capacity = 0;
  std::uint32_t length = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t execute = 0; ///< 0: none

  /// Allocates capacity zero bytes; a request for zero bytes counts as failed.
  bool allocate(std::uint32_t bytes);
  /// Back to the empty state: no buffer, every field 0.
  void reset();
};

/// Why an output format cannot hold an image.
enum class WriteRefusal : std::uint8_t {
  none,            ///< it can
  noBytes,         ///< the image is empty
  pastLastAddress, ///< it runs past the last address the format can load
};

/// The reason as the run reports it ("no bytes to write"); empty for none.
std::string_view refusalText(WriteRefusal refusal);
