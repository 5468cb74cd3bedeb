// Move: one item taken from one bin and put into another.
//
// A plan is the sequence of its moves, in the order they run. A move costs 1,
// or 2 when it takes the item out of its target bin. It is temporary when its
// destination is not the item's target. The functions below look up the
// item's target: every move handed to them must name one of the problem's
// items and bins (as in a plan checkPlan accepts), never an unknown one.
#pragma once

#include <cstdint>
#include <vector>

#include "plan/problem.h"

namespace plan {

struct Move {
  int32_t item;
  int32_t from;
  int32_t to;

  bool operator==(const Move &) const = default;
};

inline int32_t moveCost(const Problem &problem, const Move &move) {
  return move.from == problem.target[move.item] ? 2 : 1;
}

inline bool isTemporary(const Problem &problem, const Move &move) {
  return move.to != problem.target[move.item];
}

// The cost of every move, added up.
int64_t planCost(const Problem &problem, const std::vector<Move> &moves);

}  // namespace plan
