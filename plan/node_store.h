// NodeStore: the nodes a search has made, each with what its expansion needs.
//
// A node is a full assignment kept with its search values: the room left in
// every bin and dimension, the room's maximum over each block of 64 bins (so
// that the bins an item fits into are found without looking at every bin),
// its misplaced items from the highest down, g, h and a 64-bit fingerprint.
// A node is made from an expanded parent and one move, in time and memory
// linear in items plus bins; nodes are never removed.
//
// The store also keeps the closed set: the nodes expanded so far, found by
// fingerprint and confirmed item by item, so a fingerprint collision can
// never merge two assignments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "plan/move.h"
#include "plan/page_arena.h"
#include "plan/problem.h"

namespace plan {

// A successor not made yet: `parent` with `item` moved to bin `to`.
struct Child {
  int32_t parent = -1;
  int32_t item = -1;
  int32_t to = -1;
};

class NodeStore {
 public:
  struct Node {
    int32_t parent;  // -1 for the start
    int32_t item;    // the move from the parent: item, from, to
    int32_t from;
    int32_t to;
    int64_t g;
    int32_t h;
    uint64_t fingerprint;
    int32_t sameFingerprint;  // the next closed node with this fingerprint, or -1
    // Arrays in the store's arena:
    int32_t *bins;       // bin of every item
    Amount *room;        // binCount * dimensions: capacity minus load
    Amount *blockRoom;   // the largest room of each block of bins, per dimension
    int32_t *misplaced;  // the h items off target, highest first
  };

  explicit NodeStore(const Problem &problem);

  // The start node; its assignment must be within capacity.
  int32_t addStart();
  // Makes the child's node.
  int32_t add(const Child &child);
  const Node &node(int32_t index) const { return nodes_[index]; }

  // Enters an added node into the closed set.
  void close(int32_t index);
  // True when the child's assignment is that of a closed node.
  bool isClosed(const Child &child) const;

  // True when `item` fits into `bin` in the node's assignment: the bin has
  // room for it in every dimension. Not meant for the item's own bin.
  bool fits(const Node &node, int32_t item, int32_t bin) const {
    const Amount *room = &node.room[static_cast<std::size_t>(bin) * dims_];
    const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      if (size[d] > room[d]) return false;
    }
    return true;
  }
  // The highest bin at or below `bin` that `item` fits into, or -1. The
  // item's own bin counts as fitting when its room allows the item again.
  int32_t nextFitting(const Node &node, int32_t item, int32_t bin) const;

  // The moves from the start to the node.
  std::vector<Move> pathTo(int32_t index) const;

  // Memory held by the nodes and the closed set.
  std::size_t bytes() const {
    return arena_.reservedBytes() + nodes_.size() * sizeof(Node) +
           closed_.size() * kClosedEntryBytes;
  }

 private:
  static constexpr int kBlockBits = 6;

  uint64_t code(int32_t item, int32_t bin) const;
  void computeBlock(Node &node, int32_t block) const;
  // A node with its arrays, holding `misplaced` misplaced items.
  Node &allocate(int32_t misplaced);
  // About what a hash map entry costs.
  static constexpr std::size_t kClosedEntryBytes = 32;

  const Problem &problem_;
  const int32_t dims_;
  const int32_t blocks_;
  std::deque<Node> nodes_;                        // a deque, so that adding a node moves none
  std::unordered_map<uint64_t, int32_t> closed_;  // fingerprint: its last closed node
  PageArena arena_;
};

}  // namespace plan
