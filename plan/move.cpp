#include "plan/move.h"

namespace plan {

int64_t planCost(const Problem &problem, const std::vector<Move> &moves) {
  int64_t cost = 0;
  for (const Move &move : moves) cost += moveCost(problem, move);
  return cost;
}

}  // namespace plan
