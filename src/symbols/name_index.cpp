#include "symbols/name_index.h"

void NameIndex::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  tags_.clear();
  tags_.shrink_to_fit();
  count_ = 0;
}
