#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct RunState;

/// Size of the SC61860 address space; no image reaches past its last address.
inline constexpr std::uint32_t addressSpace = 0x10000;

/// How a reader reports a load address above 65535.
enum class AddressMessage : std::uint8_t { withValue, plain };

/// Takes the load and execute addresses of "/adr" for readers that need a load address.
/// False after printing "Address not defined." or the reader's "Illigal Address" message.
bool takeLoadAddress(RunState &run, AddressMessage message);

/// How a reader reports an illegal digit pair: the token alone or the token and a line end.
enum class PairMessage : std::uint8_t { tokenOnly, tokenLine };

/// Appends the digit pairs of field to the image and adds them to sum. False after printing
/// the token with "Illigal data" for an illegal pair, or "Buffer over flow." when the image is
/// full.
bool storeHexPairs(RunState &run, const std::string &token, std::string_view field,
                   PairMessage message, std::uint32_t &sum);
