// visitSuccessors: the successors of a node, one at a time, in list order.
//
// Visits exactly the nodes and step costs that ANode::successors returns, in
// the same order (the last candidate first), creating and registering new
// nodes the same way. With each successor it also passes the successor's
// fingerprint and its misplaced count against the goal, derived from the
// expanded node's values rather than from a pass over the items.
//
// A candidate's capacity is decided from the expanded node's bin loads: it
// moves one item out of one bin and into another. Only a candidate within
// capacity is looked up. The registry must hold only nodes made by successor
// generation, which are all within capacity, so a candidate over capacity is
// never among them and skipping its lookup changes nothing. Item sizes are
// never negative. The expanded node is not modified.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/anode.h"
#include "model/arena.h"
#include "model/fingerprint.h"
#include "model/multi_index.h"

// What successor generation needs to know about the node being expanded.
struct ExpandedNode {
  ExpandedNode(const ANode &node, const ANode &goal);

  std::vector<int32_t> bins;   // the node's assignment
  std::vector<int32_t> loads;  // total size held by each bin
  int32_t overfullBins = 0;    // bins whose load exceeds kBinCapacity
  Fingerprint fingerprint = 0;
  int32_t misplaced = 0;  // items not in their goal bin

  // Scratch for the moves of one item that fit: destination and fingerprint.
  struct Move {
    int32_t bin;
    Fingerprint fingerprint;
  };
  std::vector<Move> moves;
};

// visit(ANode *successor, int32_t cost, Fingerprint fingerprint,
//       int32_t misplaced) is called once per successor.
template <typename Visit>
void visitSuccessors(const ANode &node, const ANode &goal, MultiIndex &registry, Visit &&visit) {
  ExpandedNode from(node, goal);
  const int32_t itemCount = node.itemCount;
  const int32_t binCount = node.binCount;
  // A view of each candidate: the node's assignment with one item moved.
  ANode candidate(from.bins.data(), node.sizes, itemCount, binCount, -1, -1);
  int32_t *childBins = nullptr;

  for (int32_t i = itemCount - 1; i >= 0; --i) {
    const int32_t current = from.bins[i];
    const int32_t size = node.sizes[i];
    const int32_t goalBin = goal.binOf(i);
    // Moving the item leaves every other bin as it is: if one of them is over
    // capacity, or its own bin still is after it leaves, no move of it fits.
    const int32_t overfullElsewhere = from.overfullBins - (from.loads[current] > kBinCapacity);
    if (overfullElsewhere != 0 || from.loads[current] - size > kBinCapacity) continue;

    // Taking an item out of its goal bin costs double.
    const int32_t cost = goalBin == current ? 2 : 1;
    const Fingerprint withoutItem = from.fingerprint ^ itemBinCode(i, current);
    const int32_t misplacedElsewhere = from.misplaced - (goalBin != current);
    const int32_t roomNeeded = kBinCapacity - size;
    candidate.movedItem = i;

    // First the moves of this item that fit, with their fingerprints, and a
    // prefetch of where each lookup starts; then the lookups, which by then
    // rarely wait for memory in a large registry.
    int32_t fitting = 0;
    for (int32_t b = binCount - 1; b >= 0; --b) {
      if (b == current || from.loads[b] > roomNeeded) continue;
      from.moves[fitting] = {b, withoutItem ^ itemBinCode(i, b)};
      registry.prefetch(from.moves[fitting].fingerprint);
      ++fitting;
    }
    for (int32_t k = 0; k < fitting; ++k) {
      const auto [b, fingerprint] = from.moves[k];
      candidate.movedTo = b;
      ANode *next = registry.findEqual(fingerprint, candidate);
      if (next == nullptr) {
        // New nodes of this call share one copy of the node's assignment.
        if (childBins == nullptr) {
          childBins = nodeArena().makeInts(itemCount);
          std::copy(from.bins.begin(), from.bins.end(), childBins);
        }
        next = nodeArena().make<ANode>(childBins, node.sizes, itemCount, binCount, i, b);
        registry.insert(fingerprint, next);
      }
      visit(next, cost, fingerprint, misplacedElsewhere + (goalBin != b));
    }
  }
}
