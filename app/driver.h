// The program's run on a drawn problem: check both assignments against
// capacity, print them, search, and print the path from the goal-equal node
// back to the start with its length.
#pragma once

#include "model/anode.h"

// Exit status of a run whose start or goal is over capacity.
inline constexpr int kInvalidProblemStatus = 1;

// Returns the exit status: 0 after a search, found or not, and
// kInvalidProblemStatus for an over-capacity start or goal (reported on
// standard error; nothing is searched).
int solveAndReport(ANode *start, ANode *goal);
