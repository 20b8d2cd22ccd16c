#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <array>

#include "image/memory_image.h"
#include "platform/console.h"

/// Size of the SC61860 address space; no image reaches past its last address.
inline constexpr std::uint32_t addressSpace = 0x10000;

/// How a reader ended: the image loaded, or failed after printing the reader's message.
enum class LoadResult : std::uint8_t { loaded, failed };

/// How a reader reports a load address above 65535.
enum class AddressMessage : std::uint8_t { withValue, plain };

/// The "/adr" values a reader may take: the load address first, then the execute address.
struct LoadAddresses {
  std::array<std::uint32_t, 6> values{};
  std::uint32_t count = 0;
};

/// Takes the load and execute addresses for readers that need a load address.
/// False after printing "Address not defined." or the reader's "Illigal Address" message.
bool takeLoadAddress(Console &console, const LoadAddresses &addresses, MemoryImage &image,
                     AddressMessage message);

/// How a reader reports an illegal digit pair: the token alone or the token and a line end.
enum class PairMessage : std::uint8_t { tokenOnly, tokenLine };

/// Appends the digit pairs of field to the image and adds them to sum. False after printing
/// the token with "Illigal data" for an illegal pair, or "Buffer over flow." when the image is
/// full.
bool storeHexPairs(Console &console, MemoryImage &image, const std::string &token,
                   std::string_view field, PairMessage message, std::uint32_t &sum);
