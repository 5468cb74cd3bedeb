#include "plan/check.h"

namespace plan {

CheckResult checkPlan(const Problem &problem, const PlanMoves &moves) {
  const int32_t dims = problem.dimensions;
  std::vector<int32_t> bins = problem.start;
  std::vector<Load> loads(static_cast<std::size_t>(problem.binCount) * dims, 0);
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    for (int32_t d = 0; d < dims; ++d)
      loads[static_cast<std::size_t>(bins[i]) * dims + d] += problem.sizeOf(i, d);
  }

  CheckResult result;
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const Move &move = moves[k];
    result.step = k + 1;
    result.item = move.item;
    const auto fail = [&](Fault fault, int32_t bin) {
      result.fault = fault;
      result.bin = bin;
      return result;
    };
    if (move.item < 0) return fail(Fault::kUnknownItem, -1);
    if (move.from < 0 || move.to < 0) return fail(Fault::kUnknownBin, -1);
    if (problem.pinned[move.item] != 0) return fail(Fault::kPinned, bins[move.item]);
    if (bins[move.item] != move.from) return fail(Fault::kNotInBin, bins[move.item]);
    if (move.from == move.to) return fail(Fault::kSameBin, move.to);
    for (int32_t d = 0; d < dims; ++d) {
      const Amount size = problem.sizeOf(move.item, d);
      loads[static_cast<std::size_t>(move.from) * dims + d] -= size;
      Load &load = loads[static_cast<std::size_t>(move.to) * dims + d];
      load += size;
      if (load > problem.capacityOf(move.to, d)) {
        result.dimension = d;
        result.load = load;
        result.capacity = problem.capacityOf(move.to, d);
        return fail(Fault::kOverCapacity, move.to);
      }
    }
    bins[move.item] = move.to;
  }

  result = CheckResult();
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    if (bins[i] == problem.target[i]) continue;
    if (result.misplaced++ == 0) {
      result.item = i;
      result.bin = bins[i];
    }
  }
  if (result.misplaced != 0) {
    result.fault = Fault::kWrongEnd;
    result.step = moves.size();
  }
  return result;
}

}  // namespace plan
