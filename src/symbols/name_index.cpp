/*
 * Empties the index by releasing its slot and tag arrays and zeroing its count.
 */
#include "symbols/name_index.h"

void NameIndex::clear() {
  slots_.release();
  tags_.release();
  count_ = 0;
}
