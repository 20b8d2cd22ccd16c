#pragma once

#include <string_view>

/// Status codes of the symbol-file subsystem; each has a text in the message table.
enum MessageCode : int {
  kOk = 0,
  kEndOfSymbolFile = 1,
  kLineTooLong = 2,
  kOperandTooLong = 3,
  kLabelTooLong = 4,
  kIllegalOperand = 6,
  kIllegalParenthesis = 7,
  kLabelAlreadyDefined = 8,
  kLabelTypeMismatch = 9,
  kUndefinedLabel = 10,
  kCouldNotDefineLabel = 11,
  kOperationTypeMismatch = 12,
  kOperandRangeOver = 13,
  kCouldNotCalculate = 14,
  kAreaNoMemory = 15,
  kAreaAlreadyDefined = 16,
  kInvalidIncludeFile = 17,
  kIncludeTooDeep = 18,
  kIllegalConditional = 19,
  kSameValueLabel = 20,
};

/// Text of a message code; codes without a row give "Normal".
std::string_view messageText(int code);
