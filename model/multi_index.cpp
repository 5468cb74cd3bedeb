#include "model/multi_index.h"

#include "model/anode.h"

void MultiIndex::insert(int32_t key, ANode *node) {
  // A multimap inserts at the upper bound of the key's range.
  entries_.emplace(key, node);
}

ANode *MultiIndex::findEqual(int32_t key, const ANode &probe) const {
  auto [it, end] = entries_.equal_range(key);
  for (; it != end; ++it) {
    if (it->second->equals(probe)) return it->second;
  }
  return nullptr;
}

void MultiIndex::eraseEqual(int32_t key, const ANode &probe) {
  auto [it, end] = entries_.equal_range(key);
  for (; it != end; ++it) {
    if (it->second->equals(probe)) {
      entries_.erase(it);
      return;
    }
  }
}
