// solve: a weighted A* search for a plan from the start to the target.
//
// Nodes are assignments; a move of one unpinned item to another bin that has
// room for it in every dimension leads to a neighbour. Nodes are ordered by
// g + W * h, where g is the cost so far and h the number of items outside
// their target bin; among equal priorities the node queued first comes
// first, and a node reached again on a cheaper path is queued anew behind the
// others of its new priority. Successors are queued from the highest item
// down and, within an item, from the highest bin down. At W = 2 this is the
// search of binmoves, tie-breaks included, so the two find the same plans.
// h never overestimates the remaining cost, so W = 1 gives an optimal plan,
// and every plan costs at most W times the optimum.
//
// The search ends with a plan, with proof that none exists (every reachable
// assignment expanded), or at a limit. It never prints anything; progress
// goes to an optional callback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plan/move.h"
#include "plan/problem.h"

namespace plan {

struct Progress {
  uint64_t expansions = 0;
  uint64_t open = 0;  // queued entries: runs of successors not taken yet
  int32_t bestH = 0;  // fewest misplaced items of any node expanded so far
  double seconds = 0;
  uint64_t heldBytes = 0;         // memory the search holds now
  uint64_t memoryLimitBytes = 0;  // its limit; 0: none
};

struct SearchOptions {
  // W times two: W runs from 1 in steps of 0.5, so this is 2, 3, 4, ...
  int32_t weightTimesTwo = 4;
  uint64_t maxExpansions = 0;     // 0: no limit
  double timeLimitSeconds = 0;    // 0: no limit
  uint64_t memoryLimitBytes = 0;  // 0: no limit; counts the search's own tables
  // Called now and then (at least once a second while the search runs, and
  // once at its end) with the state of the search.
  std::function<void(const Progress &)> progress;
};

enum class SearchStatus { kPlan, kNoPlan, kLimit };
enum class LimitHit { kNone, kExpansions, kTime, kMemory };

// The plan to the expanded node with the fewest misplaced items (ties: the
// cheapest, then the first expanded): its moves and cost, how many items are
// misplaced there, and those items, ascending.
struct PartialPlan {
  std::vector<Move> moves;
  int64_t cost = 0;
  int64_t misplaced = 0;
  std::vector<int32_t> unplaced;
};

struct SearchResult {
  SearchStatus status = SearchStatus::kNoPlan;
  LimitHit limit = LimitHit::kNone;
  std::vector<Move> moves;  // the plan, from the start, when status is kPlan
  int64_t cost = 0;
  uint64_t expansions = 0;  // nodes expanded; the goal is not counted
  uint64_t generated = 0;   // nodes made: the start and every successor taken from the queue
  uint64_t peakBytes = 0;   // the most the search's own tables held
  double seconds = 0;
  // With kNoPlan and kLimit: the best partial plan (see PartialPlan).
  PartialPlan partial;
  // With kNoPlan after every reachable node was expanded: the items misplaced
  // in every reachable assignment with the fewest misplaced items, ascending.
  std::vector<int32_t> neverPlaced;
};

// The problem must pass structuralError with an empty string, and its start
// and target must be within capacity.
SearchResult solve(const Problem &problem, const SearchOptions &options);

}  // namespace plan
