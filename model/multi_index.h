// MultiIndex: nodes keyed by the hash of their assignment.
//
// An ordered multimap from a 32-bit signed key (a node's stateHash) to a node
// pointer. A new entry goes after the entries already under its key, and the
// entries under one key are visited in insertion order. Keys collide freely,
// so every lookup compares assignments with ANode::equals, the stored node as
// receiver. Entries are non-owning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

struct ANode;

class MultiIndex {
 public:
  // Adds (key, node) after the entries already under key.
  void insert(int32_t key, ANode *node);

  // The first node under key, in insertion order, that equals probe;
  // nullptr when there is none.
  ANode *findEqual(int32_t key, const ANode &probe) const;

  // Erases the first entry under key whose node equals probe, if any.
  void eraseEqual(int32_t key, const ANode &probe);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

 private:
  std::multimap<int32_t, ANode *> entries_;
};
