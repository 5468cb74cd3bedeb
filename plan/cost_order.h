// CostOrder: the orders in which the search walks items when moves of
// different items cost different amounts.
//
// Each order numbers the items 0 .. n - 1 by rank, and the search walks
// ranks from the highest down:
//   kItem       rank = item: the highest item first (the only order when
//               every item costs the same, where the other two are kItem);
//   kCheapFirst the cheapest items first, ties by the highest item;
//   kDearFirst  the dearest items first, ties by the highest item.
// A class of children whose priority grows with the item's cost walks
// kCheapFirst, one whose priority shrinks with it kDearFirst, so that the
// priorities of its children never fall along the walk (plan/search.cpp).
// itemCost and the ranks are read once, at construction.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "plan/problem.h"

namespace plan {

class CostOrder {
 public:
  enum Order : uint8_t { kItem = 0, kCheapFirst = 1, kDearFirst = 2 };

  explicit CostOrder(const Problem &problem) {
    const int32_t n = problem.itemCount;
    uint64_t least = UINT64_MAX;
    uint64_t most = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (problem.pinned[i] != 0) continue;
      least = std::min(least, problem.itemCost(i));
      most = std::max(most, problem.itemCost(i));
    }
    least_ = least == UINT64_MAX ? 0 : least;
    most_ = most;
    uniform_ = least_ == most_;
    if (uniform_) return;
    for (const Order order : {kCheapFirst, kDearFirst}) {
      std::vector<int32_t> &items = itemAt_[order];
      items.resize(static_cast<std::size_t>(n));
      std::iota(items.begin(), items.end(), 0);
      // The walk goes from the last rank down.
      std::stable_sort(items.begin(), items.end(), [&](int32_t a, int32_t b) {
        const uint64_t ca = problem.itemCost(a);
        const uint64_t cb = problem.itemCost(b);
        return order == kCheapFirst ? ca > cb : ca < cb;
      });
      std::vector<int32_t> &ranks = rank_[order];
      ranks.resize(static_cast<std::size_t>(n));
      for (int32_t r = 0; r < n; ++r) ranks[items[r]] = r;
    }
  }

  // True when every unpinned item costs the same: every order is kItem.
  bool uniform() const { return uniform_; }
  // The least and the most cost of one move of an unpinned item.
  uint64_t leastCost() const { return least_; }
  uint64_t mostCost() const { return most_; }

  int32_t rank(Order order, int32_t item) const {
    return uniform_ || order == kItem ? item : rank_[order][item];
  }
  int32_t itemAt(Order order, int32_t rank) const {
    return uniform_ || order == kItem ? rank : itemAt_[order][rank];
  }

  std::size_t bytes() const {
    std::size_t total = 0;
    for (int k = 0; k < 3; ++k) total += (rank_[k].capacity() + itemAt_[k].capacity()) * 4;
    return total;
  }

 private:
  bool uniform_ = true;
  uint64_t least_ = 0;
  uint64_t most_ = 0;
  std::vector<int32_t> rank_[3];
  std::vector<int32_t> itemAt_[3];
};

}  // namespace plan
