// checkPlan: replays a plan from the start and finds its first fault.
//
// Each move must name a known item and known bins, take the item from the
// bin it is in, move an unpinned item to another bin, and leave its
// destination within capacity in every dimension. After the last move every
// item must be in its target bin. The problem's start must be within
// capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan/move.h"
#include "plan/problem.h"

namespace plan {

// A move as read from a plan file: an item or bin the problem does not know
// is -1.
using PlanMoves = std::vector<Move>;

enum class Fault {
  kNone,
  kUnknownItem,   // item is -1
  kUnknownBin,    // from or to is -1 (`bin` says which: from first)
  kNotInBin,      // the item is in `bin`, not in the move's from
  kPinned,        // the item is pinned
  kSameBin,       // from and to are the same bin
  kOverCapacity,  // `bin` exceeds `capacity` in `dimension` with `load`
  kWrongEnd,      // after the last move, `misplaced` items are off target;
                  // `item` is the first of them, in `bin` instead of its target
};

struct CheckResult {
  Fault fault = Fault::kNone;
  std::size_t step = 0;  // 1-based step of the faulty move; moves.size() for kWrongEnd
  int32_t item = -1;
  int32_t bin = -1;
  int32_t dimension = -1;
  Load load = 0;
  Amount capacity = 0;
  int64_t misplaced = 0;

  bool ok() const { return fault == Fault::kNone; }
};

CheckResult checkPlan(const Problem &problem, const PlanMoves &moves);

}  // namespace plan
