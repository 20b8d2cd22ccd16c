#pragma once

#include <cstdint>
#include <string_view>

/// What a step of the symbol-file reader, the term and expression readers or the tables has to
/// say: ok, or the message that stops it. The numbers are those the messages are printed with
/// ("ERROR CODE:018"); each numbered one has a text in the message table.
enum class Message : std::uint8_t {
  ok = 0,
  endOfSymbolFile = 1,
  lineTooLong = 2,
  operandTooLong = 3,
  labelTooLong = 4,
  orgNotEntry = 5,
  illegalOperand = 6,
  illegalParenthesis = 7,
  labelAlreadyDefined = 8,
  labelTypeMismatch = 9,
  undefinedLabel = 10,
  couldNotDefineLabel = 11,
  operationTypeMismatch = 12,
  operandRangeOver = 13,
  couldNotCalculate = 14,
  areaNoMemory = 15,
  areaAlreadyDefined = 16,
  invalidIncludeFile = 17,
  includeTooDeep = 18,
  illegalConditional = 19,
  sameValueLabel = 20,
  /// The symbol file exists but cannot be opened (said as a warning); the run goes on without it.
  symbolFileUnreadable = 254,
  /// The rest of a file could not be read (said with its reason): the run cannot go on.
  symbolFileReadFailed = 255,
};

/// The number a message is printed with.
constexpr int messageNumber(Message message) {
  return static_cast<int>(message);
}

/// Text of a message; those without a row give "Normal".
std::string_view messageText(Message message);
