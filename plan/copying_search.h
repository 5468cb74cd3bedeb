// copying::solve: the planner's search as it was when every node kept a full
// copy of its assignment, the room of every bin and dimension, the block
// maxima and its misplaced items (about 4 bytes an item and 8 a bin and
// dimension, per expansion).
//
// It is kept, unchanged, as the plain method that plan::solve is compared
// with: in likeBinmoves mode the two make the same expansions, take the same
// children and return the same plans (tests/plan_search_test.cpp), and the
// benchmarks time both in one run. It always uses the first-queued-first
// order and tries every bin; options.likeBinmoves is ignored, and so is the
// clock between expansions (the time limit is read once an expansion).
// Its SearchResult is filled as plan::solve's.
#pragma once

#include "plan/problem.h"
#include "plan/search.h"

namespace plan::copying {

SearchResult solve(const Problem &problem, const SearchOptions &options);

}  // namespace plan::copying
