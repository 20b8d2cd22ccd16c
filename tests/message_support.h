#pragma once

#include <ostream>

#include "symbols/messages.h"

// The tests' tables name messages by the numbers they are printed with ("ERROR CODE:018").
inline bool operator==(Message message, int number) {
  return messageNumber(message) == number;
}
inline std::ostream &operator<<(std::ostream &out, Message message) {
  return out << messageNumber(message);
}
