// solve: a weighted A* search for a plan from the start to the target.
//
// Nodes are assignments; a move of one unpinned item to another bin that has
// room for it in every dimension leads to a neighbour. Nodes are ordered by
// g + W * h, where g is the cost so far and h the number of items outside
// their target bin; among equal priorities the node with the smaller h (the
// deeper one) comes first, then the node queued first, and a node reached
// again on a cheaper path is queued anew behind the others of its new
// priority and h. Successors are queued from the highest item down and,
// within an item, from the highest bin down. h never overestimates the
// remaining cost, so W = 1 gives an optimal plan, and every plan costs at
// most W times the optimum.
//
// Bins that nothing but their names tells apart (the same capacity in every
// dimension, and no item's target: plan/bin_classes.h says why this is
// sound) count as one: of the moves of an item into empty bins of one class
// only the one into the highest is tried, and assignments equal up to a
// renaming of such bins are one node. A plateau of equal priorities (at
// W = 1 every move into a target is one) is crossed in about h expansions.
//
// With likeBinmoves the search is binmoves' own: h breaks no ties (among
// equal priorities the node queued first comes first) and every bin is
// tried and told apart. At W = 2 the two make the same expansions and find
// the same plans; W = 1 then takes 2^h - 1 expansions even where no
// temporary move is needed.
//
// Memory: an expansion costs a node record of 48 bytes, 16 to 32 bytes of
// the closed set, and up to three runs of 16 bytes with their queue entries
// of 16, whatever the size of the problem; the search holds one full
// assignment besides (plan/node_store.h).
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
  uint64_t maxExpansions = 0;  // 0: no limit
  // 0: no limit. The clock is read at every expansion, and between them at
  // least every 1024 children taken from the queue or passed over and every
  // 1024 items looked at, so the search stops within milliseconds of it.
  double timeLimitSeconds = 0;
  uint64_t memoryLimitBytes = 0;  // 0: no limit; counts the search's own tables
  // binmoves' search: first queued first among equal priorities, every bin
  // tried and told apart.
  bool likeBinmoves = false;
  // Called with the state of the search about every 0.2 s while it runs
  // (whenever the clock is read, see timeLimitSeconds, and 0.2 s have passed
  // since the last call), and once at its end.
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

// What the search found. Always filled: status, expansions, generated,
// peakBytes, seconds. With kPlan: moves (empty when the start is the
// target) and cost; limit is kNone. With kNoPlan (every reachable node
// expanded): moves empty, cost 0, limit kNone. With kLimit: limit says which
// limit stopped it, moves empty, cost 0.
struct SearchResult {
  SearchStatus status = SearchStatus::kNoPlan;
  LimitHit limit = LimitHit::kNone;
  std::vector<Move> moves;  // the plan, from the start
  int64_t cost = 0;         // the plan's cost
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
