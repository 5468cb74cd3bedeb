// SearchState: the one assignment the search holds in full.
//
// It keeps the bin of every item, the room left in every bin and dimension,
// the room's maximum over each block of 64 bins (so that the bins an item
// may enter are found without looking at every bin) and the misplaced items
// as an ItemSet, met from the highest down. A move updates all of them in
// time linear in dimensions (and in the 64 bins of the two blocks it
// touches), so the search moves one state from node to node instead of
// keeping a copy at each node.
//
// The search's rules about one item and one bin live here, each in one
// function: which bins an item may end in (misplacedIn), what a move costs
// (moveCost), and which bins an item may enter at this state (mayEnter,
// nextEnterable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan/item_set.h"
#include "plan/move.h"
#include "plan/problem.h"

namespace plan {

class SearchState {
 public:
  // The start assignment, which must be within capacity.
  explicit SearchState(const Problem &problem);

  const Problem &problem() const { return problem_; }
  int32_t binOf(int32_t item) const { return bins_[item]; }

  // True when `item` in `bin` is not where it may end.
  bool misplacedIn(int32_t item, int32_t bin) const { return bin != problem_.target[item]; }
  bool misplaced(int32_t item) const { return misplaced_.contains(item); }
  int32_t misplacedCount() const { return misplaced_.size(); }
  // The highest misplaced item at or below `item`, or -1.
  int32_t nextMisplaced(int32_t item) const { return misplaced_.highestAtOrBelow(item); }

  // What a move of `item` out of `from` adds to g.
  int32_t moveCost(int32_t item, int32_t from) const {
    return plan::moveCost(problem_, Move{item, from, -1});
  }

  // True when `item` may enter `bin` here: the bin has room for it in every
  // dimension. Not meant for the item's own bin.
  bool mayEnter(int32_t item, int32_t bin) const {
    const Amount *room = &room_[static_cast<std::size_t>(bin) * dims_];
    const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      if (size[d] > room[d]) return false;
    }
    return true;
  }
  // The highest bin at or below `bin` that `item` may enter, or -1. The
  // item's own bin counts when its room allows the item again.
  int32_t nextEnterable(int32_t item, int32_t bin) const;

  // Puts an unpinned `item` into `to`, which must have room for it.
  void move(int32_t item, int32_t to);

  std::size_t bytes() const {
    return bins_.capacity() * sizeof(int32_t) +
           (room_.capacity() + blockRoom_.capacity()) * sizeof(Amount) + misplaced_.bytes();
  }

 private:
  static constexpr int kBlockBits = 6;
  void computeBlock(int32_t block);

  const Problem &problem_;
  const int32_t dims_;
  std::vector<int32_t> bins_;      // bin of every item
  std::vector<Amount> room_;       // binCount * dims: capacity minus load
  std::vector<Amount> blockRoom_;  // the largest room of each block of bins, per dimension
  ItemSet misplaced_;
};

}  // namespace plan
