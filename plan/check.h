// Checking a plan: its moves replayed from the problem's start, and the
// first fault found. checkPlan runs the moves one at a time; checkWaves
// (waves.h) runs them wave by wave. Both judge every move alone with
// checkMove and the plan's end with checkEnd, so that a move has the same
// fault, with the same fields, in either; one move per wave is a plain plan.
//
// One move at a time (checkPlan), each move must name a known item and known
// bins, take an unpinned item from the bin it is in to another bin, and leave
// its destination within capacity in every dimension. After the last move
// every item must be in its target bin. The problem must pass
// structuralError with its start within capacity.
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

// Every fault of either checker. The fields of CheckResult that each one
// fills; the others keep their defaults (step 0, item, bin and dimension -1,
// the numbers 0). `wave` is filled by checkWaves for every fault (0 from
// checkPlan). `step` is the 1-based place of the faulty move in the plan.
//
//   fault          filled                         meaning
//   kUnknownItem   step, item                     item is not an item's number
//   kUnknownBin    step, item, bin                bin, the move's from (if unknown)
//                                                 or else its to, is not a bin's number
//   kPinned        step, item, bin                the item, in bin, is pinned
//   kNotInBin      step, item, bin                the item is in bin, not in from
//   kSameBin       step, item, bin                from and to are bin, the item's bin
//   kOverCapacity  bin, dimension, load,          bin holds load in dimension, over
//                  capacity; step, item           capacity: after the move at step of
//                  (checkPlan only)               item, or while the wave runs
//   kWrongEnd      step, item, bin, misplaced     after the last move (step: the number
//                                                 of moves), misplaced items are off
//                                                 target; item, in bin, is the first
// Faults of checkWaves only:
//   kWaveNumber    step, wave                     the move at step has wave number
//                                                 wave, neither 1 (first move) nor the
//                                                 same as or one more than the move
//                                                 before's; or, with step and wave 0,
//                  count                          count wave numbers were given, not
//                                                 one per move
//   kItemTwice     step, item, bin                the item (in bin at the wave's start)
//                                                 moved before in the same wave; this
//                                                 takes the place of kNotInBin
//   kMaxMoves      count                          the wave has count moves, over maxMoves
//   kMaxIn         bin, count                     count moves into bin, over maxIn
//   kMaxOut        bin, count                     count moves out of bin, over maxOut
//
// Every bin and item a fault fills is a number of the problem, apart from the
// unknown item of kUnknownItem and the unknown bin of kUnknownBin, and the
// dimension of kOverCapacity is one of the problem's.
enum class Fault {
  kNone,
  kUnknownItem,
  kUnknownBin,
  kPinned,
  kNotInBin,
  kSameBin,
  kOverCapacity,
  kWrongEnd,
  kWaveNumber,
  kItemTwice,
  kMaxMoves,
  kMaxIn,
  kMaxOut,
};

struct CheckResult {
  Fault fault = Fault::kNone;
  std::size_t step = 0;
  int32_t wave = 0;
  int32_t item = -1;
  int32_t bin = -1;
  int32_t dimension = -1;
  Load load = 0;
  Amount capacity = 0;
  int64_t count = 0;
  int64_t misplaced = 0;

  bool ok() const { return fault == Fault::kNone; }
};

// The faults of `move` alone, with every item in bin binOf[item]: the first
// of kUnknownItem, kUnknownBin, kPinned, kNotInBin and kSameBin that applies,
// in that order, with item and bin filled as above (step is left 0), or
// kNone. Capacity is not looked at: when a move's load counts depends on how
// the moves run.
CheckResult checkMove(const Problem &problem, const std::vector<int32_t> &binOf, const Move &move);

// kWrongEnd (step: `steps`) when some item i is off target with binOf[i],
// else kNone.
CheckResult checkEnd(const Problem &problem, const std::vector<int32_t> &binOf, std::size_t steps);

CheckResult checkPlan(const Problem &problem, const PlanMoves &moves);

}  // namespace plan
