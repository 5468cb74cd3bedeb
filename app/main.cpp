// binmoves: draws a random bin rearrangement problem and searches for a
// sequence of single-item moves from the start to the goal. It takes no
// input; arguments are ignored.
#include "app/driver.h"
#include "app/problem.h"
#include "model/out_of_memory.h"

int main() {
  exitOnOutOfMemory();
  auto [start, goal] = makeProblem();
  return solveAndReport(start, goal);
}
