/*
 * Gives the printed text of a message by a linear search of a fixed table of code and text pairs.
 * The last row, code 0 "Normal", is kept out of the search and answers every code with no row of
 * its own, such as endOfSymbolFile or the codes 254 and 255.
 */
#include "symbols/messages.h"

#include <cstdint>

namespace {

struct MessageRow {
  std::uint16_t code;
  std::string_view text;
};

// Rows are searched in this order; 13 stands twice and the first one answers.
constexpr MessageRow messageTable[] = {
    {2, "Line Length is Too Long"},
    {3, "Oprand Length is Too Long"},
    {4, "LABEL Length is Too Long"},
    {5, "ORG Not Entry"},
    {6, "Illegal Operand"},
    {7, "Illegal ['']or[(]or[)]"},
    {8, "LABEL Already Defined"},
    {9, "LABEL Type Mismatch"},
    {10, "Undefined LABEL"},
    {11, "Could Not Defined LABEL"},
    {13, "Operand Range Over"},
    {12, "Operation Type Mismatch"},
    {13, "Operand Range Over"},
    {14, "Could Not Calculate"},
    {17, "Invalid Include File Name"},
    {18, "Could Not Nest Include"},
    {19, "Illegal [#if] - [#endif]"},
    {20, "Labels of the same value exist"},
    {15, "Could Not Defined LABEL"},
    {16, "SA Address Already Defined"},
    {0, "Normal"},
};
static_assert(std::size(messageTable) == 21);

} // namespace

std::string_view messageText(Message message) {
  // Every row but the last is searched, so ok (code 0) also gets "Normal" only through the
  // fallback; a new row must go before the last one.
  constexpr std::size_t searched = std::size(messageTable) - 1;
  for (std::size_t row = 0; row < searched; ++row) {
    if (messageTable[row].code == messageNumber(message)) return messageTable[row].text;
  }
  return messageTable[searched].text;
}
