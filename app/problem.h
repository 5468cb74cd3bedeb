// The random problem: 500 items with sizes spread over bins 0 to 98 of 100
// bins, every start load at most 99, and a goal a few random relocations away
// that keeps every load at most 100.
//
// Draws come from the C library's rand, seeded once per problem. The start
// and goal nodes, their arrays and the shared sizes live until the process
// ends.
#pragma once

#include <utility>

#include "model/anode.h"

inline constexpr int kItemCount = 500;
inline constexpr int kBinCount = 100;
inline constexpr int kGoalRelocations = 5;

using Problem = std::pair<ANode *, ANode *>;  // start, goal

// Seeds the generator with the current calendar time in seconds.
Problem makeProblem();

// The problem drawn after seeding with `seed`; the same seed gives the same
// problem on the same C library.
Problem makeProblem(unsigned int seed);

// The same draw with `relocations` goal relocations instead of five, for
// harder problems; the program itself always uses five.
Problem makeProblem(unsigned int seed, int relocations);
