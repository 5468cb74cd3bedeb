// ANode: one assignment of items to bins, and one node of the search.
//
// A node does not own its assignment. It points to a shared array of bin
// numbers (`bins`) and records at most one difference from it: `movedItem`
// sits in bin `movedTo` instead of bins[movedItem]. Every read of the
// assignment goes through binOf. Besides the assignment a node carries the
// search bookkeeping: cost from the start (g), queue priority (f), the
// predecessor on the best known path and the start flag.
//
// Nodes and their arrays are never released; containers hold plain pointers.
#pragma once

#include <cstdint>
#include <vector>

class MultiIndex;  // model/multi_index.h: the node registry that successors fills

// Every bin holds at most this many units.
inline constexpr int32_t kBinCapacity = 100;

struct ANode;

// The result of ANode::successors: two parallel lists, from the last
// candidate generated to the first.
struct Successors {
  std::vector<ANode *> nodes;
  std::vector<int32_t> costs;
};

struct ANode {
  const int32_t *bins;   // bin of every item, shared with other nodes
  const int32_t *sizes;  // size of every item, shared by the whole problem
  int32_t binCount;      // bins are numbered 0 to binCount - 1
  int32_t itemCount;
  int32_t g;     // cost of the best known path from the start
  int32_t f;     // priority under which the node was last queued
  bool isStart;  // set only on the node a search starts from
  // The search's open and closed marks (search/node_set.h), 0 on a new node.
  // It sits in what would otherwise be padding: the node stays 56 bytes.
  uint8_t marks;
  ANode *parent;      // predecessor on the best known path
  int32_t movedItem;  // item read from movedTo instead of bins, or -1
  int32_t movedTo;    // bin of movedItem in this node, or -1

  // Note the argument order: item count before bin count.
  ANode(const int32_t *bins, const int32_t *sizes, int32_t itemCount, int32_t binCount,
        int32_t movedItem, int32_t movedTo)
      : bins(bins),
        sizes(sizes),
        binCount(binCount),
        itemCount(itemCount),
        g(9999),
        f(0),
        isStart(false),
        marks(0),
        parent(nullptr),
        movedItem(movedItem),
        movedTo(movedTo) {}

  int32_t binOf(int32_t item) const { return item == movedItem ? movedTo : bins[item]; }

  // Sum of the bins of all items. Equal assignments have equal hashes.
  uint32_t stateHash() const;

  // True when every item of this node sits in the same bin in `other`.
  bool equals(const ANode &other) const;

  // Number of items whose bin differs from the goal's: the search heuristic.
  int32_t misplacedCount(const ANode &goal) const;

  // True when no bin's load exceeds kBinCapacity.
  bool isValid() const;

  // Writes "node: " and each item's bin followed by " ," as one line.
  void print() const;

  // Every assignment one item move away that is within capacity, with its
  // step cost: 1, or 2 when the move takes an item out of its goal bin.
  // Existing nodes are found in `registry`; new ones are made, added to it and
  // share one fresh copy of this node's assignment. Both lists run from the
  // last candidate (highest item, then highest bin) to the first. This node
  // is not changed. Defined in model/successor_scan.cpp, beside the
  // generation it lists.
  Successors successors(const ANode &goal, MultiIndex &registry) const;
};
