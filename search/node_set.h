// NodeSet: nodes held by the assignment they hold, as the search's open index
// and closed set hold them.
//
// A bag of node entries: size() counts entries, contains tells whether an
// entry's node is the probe or equals it (ANode::equals, the entry's node as
// receiver), and eraseEqual removes one such entry.
//
// Nearly every node the search meets is the registry's node for its
// assignment. An entry of such a node is kept as this set's bit in the node's
// `marks`, so that testing, adding or removing it touches the node alone. Any
// other entry (the start node, which is never registered, or a node entered
// a second time) is kept in a list with its fingerprint and searched in full.
//
// The registry must hold at most one node per assignment, as successor
// generation keeps it, and must keep every node of this set until the set is
// cleared: clear a set before its registry.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/anode.h"
#include "model/fingerprint.h"
#include "model/multi_index.h"

class NodeSet {
 public:
  // A set over `registry`, which must outlive it, keeping its entries of
  // registered nodes as bit `mark` of their marks.
  NodeSet(const MultiIndex &registry, uint8_t mark) : registry_(registry), mark_(mark) {}
  NodeSet(const NodeSet &) = delete;
  NodeSet &operator=(const NodeSet &) = delete;

  void insert(ANode *node);
  bool contains(const ANode &probe) const;
  void eraseEqual(const ANode &probe);

  // contains and insert for a node that is the registry's node for its
  // assignment, with its fingerprint: no registry lookup is needed. The
  // node given to insertRegistered must not be in this set yet.
  bool containsRegistered(Fingerprint fingerprint, const ANode &node) const {
    return (node.marks & mark_) != 0 || holdsOther(fingerprint, node);
  }
  void insertRegistered(ANode *node) {
    assert((node->marks & mark_) == 0);
    node->marks |= mark_;
    ++marked_;
  }

  std::size_t size() const { return marked_ + others_.size(); }
  bool empty() const { return size() == 0; }
  void clear();

 private:
  bool holdsOther(Fingerprint fingerprint, const ANode &probe) const {
    for (const auto &[held, node] : others_) {
      if (held == fingerprint && (node == &probe || node->equals(probe))) return true;
    }
    return false;
  }

  const MultiIndex &registry_;
  uint8_t mark_;
  std::size_t marked_ = 0;  // entries kept as marks
  std::vector<std::pair<Fingerprint, ANode *>> others_;
};
