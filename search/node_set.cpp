/*
 * Tests and removals look up the registry's node for the assignment first and check this set's bit
 * on it, scanning the list only when that settles nothing.
 */
#include "search/node_set.h"

void NodeSet::insert(ANode *node) {
  const Fingerprint fingerprint = fingerprintOf(*node);
  // An equal but distinct node must go to the list, because lookups read the mark only from the
  // registry's own node.
  if ((node->marks & mark_) == 0 && registry_.findEqual(fingerprint, *node) == node) {
    insertRegistered(node);
    return;
  }
  others_.emplace_back(fingerprint, node);
}

bool NodeSet::contains(const ANode &probe) const {
  const Fingerprint fingerprint = fingerprintOf(probe);
  const ANode *registered = registry_.findEqual(fingerprint, probe);
  if (registered != nullptr && (registered->marks & mark_) != 0) return true;
  return holdsOther(fingerprint, probe);
}

void NodeSet::eraseEqual(const ANode &probe) {
  const Fingerprint fingerprint = fingerprintOf(probe);
  ANode *registered = registry_.findEqual(fingerprint, probe);
  // One entry goes per call: a node inserted twice loses its mark here and stays held through
  // others_.
  if (registered != nullptr && (registered->marks & mark_) != 0) {
    registered->marks &= static_cast<uint8_t>(~mark_);
    --marked_;
    return;
  }
  for (auto it = others_.begin(); it != others_.end(); ++it) {
    if (it->first == fingerprint && (it->second == &probe || it->second->equals(probe))) {
      others_.erase(it);
      return;
    }
  }
}

void NodeSet::clear() {
  // With no marks set, the walk over the whole registry is skipped.
  if (marked_ != 0) {
    registry_.forEach([mark = mark_](ANode *node) { node->marks &= static_cast<uint8_t>(~mark); });
  }
  marked_ = 0;
  others_.clear();
}
