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
//
// ANode::successors (model/successor_scan.cpp) collects what it visits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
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

  // fitting[r * maskWords + w] is word w of the set of bins whose load is at
  // most r, for r from 0 to kBinCapacity: the bins an item of size
  // kBinCapacity - r fits into. Bin b is bit bitOf(b), so that counting up
  // through the bits counts down through the bins, in list order; bitOf is
  // its own inverse, so bit k is bin bitOf(k).
  int32_t bitOf(int32_t bin) const { return maskWords * 64 - 1 - bin; }
  int32_t maskWords = 0;
  std::vector<uint64_t> fitting;

  // Scratch for the moves of an item that fit, for the item being looked up
  // and the next one: destination and fingerprint.
  struct Move {
    int32_t bin;
    Fingerprint fingerprint;
  };
  std::vector<Move> moves;
  std::vector<Move> movesAhead;

  std::vector<uint64_t> binFactors;  // binFactor of every bin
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
  Arena &arena = nodeArena();
  int32_t *childBins = nullptr;
  const bool prefetching = registry.worthPrefetching();

  // The moves of item i that fit, with their fingerprints, written to
  // `moves`; in a large registry the slots where their lookups start are
  // prefetched.
  const auto fittingMoves = [&](int32_t i, std::vector<ExpandedNode::Move> &moves) {
    const int32_t current = from.bins[i];
    const int32_t size = node.sizes[i];
    // Moving the item leaves every other bin as it is: if one of them is over
    // capacity, or its own bin still is after it leaves, no move of it fits.
    const int32_t overfullElsewhere = from.overfullBins - (from.loads[current] > kBinCapacity);
    if (overfullElsewhere != 0 || from.loads[current] - size > kBinCapacity) return 0;
    if (size > kBinCapacity) return 0;  // fits no bin, however empty
    const uint64_t factor = itemFactor(i);
    const uint64_t *binFactors = from.binFactors.data();
    const Fingerprint withoutItem = from.fingerprint ^ factor * binFactors[current];
    const uint64_t *fits =
        &from.fitting[static_cast<std::size_t>(kBinCapacity - size) * from.maskWords];
    int32_t count = 0;
    // The bins it fits into but its own, from the last one down.
    const int32_t own = from.bitOf(current);
    for (int32_t w = 0; w < from.maskWords; ++w) {
      uint64_t bits = fits[w];
      if (w == own / 64) bits &= ~(uint64_t{1} << (own % 64));
      const int32_t wordTop = from.bitOf(w * 64);  // the bin of bit 0
      for (; bits != 0; bits &= bits - 1) {
        const int32_t b = wordTop - std::countr_zero(bits);
        moves[count] = {b, withoutItem ^ factor * binFactors[b]};
        if (prefetching) registry.prefetch(moves[count].fingerprint);
        ++count;
      }
    }
    return count;
  };

  // Each item's moves are listed, and their lookups prefetched, while the
  // previous item's are looked up, so that in a large registry the lookups
  // rarely wait for memory.
  std::vector<ExpandedNode::Move> *now = &from.moves;
  std::vector<ExpandedNode::Move> *ahead = &from.movesAhead;
  int32_t aheadCount = itemCount > 0 ? fittingMoves(itemCount - 1, *ahead) : 0;
  for (int32_t i = itemCount - 1; i >= 0; --i) {
    std::swap(now, ahead);
    const int32_t count = aheadCount;
    aheadCount = i > 0 ? fittingMoves(i - 1, *ahead) : 0;
    if (count == 0) continue;

    const int32_t current = from.bins[i];
    const int32_t goalBin = goal.binOf(i);
    // Taking an item out of its goal bin costs double.
    const int32_t cost = goalBin == current ? 2 : 1;
    const int32_t misplacedElsewhere = from.misplaced - (goalBin != current);
    candidate.movedItem = i;
    // Room for a new node per move, taken in one piece: nearly every move
    // makes one, and the room of the rest is the only waste.
    ANode *room = arena.allocateArray<ANode>(count);
    const ExpandedNode::Move *moves = now->data();
    for (int32_t k = 0; k < count; ++k) {
      const auto [b, fingerprint] = moves[k];
      candidate.movedTo = b;
      ANode *next = registry.findOrInsert(fingerprint, candidate, [&] {
        // New nodes of this call share one copy of the node's assignment.
        if (childBins == nullptr) {
          childBins = arena.makeInts(itemCount);
          std::copy(from.bins.begin(), from.bins.end(), childBins);
        }
        // The candidate is the new node but for the array it reads.
        ANode *made = new (room++) ANode(candidate);
        made->bins = childBins;
        return made;
      });
      visit(next, cost, fingerprint, misplacedElsewhere + (goalBin != b));
    }
  }
}
