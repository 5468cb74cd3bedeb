#include "plan/problem.h"

#include <algorithm>

namespace plan {

std::optional<Overload> firstOverload(const Problem &problem,
                                      const std::vector<int32_t> &assignment) {
  const int32_t dims = problem.dimensions;
  std::vector<Load> loads(static_cast<std::size_t>(problem.binCount) * dims, 0);
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    for (int32_t d = 0; d < dims; ++d) {
      loads[static_cast<std::size_t>(assignment[i]) * dims + d] += problem.sizeOf(i, d);
    }
  }
  for (int32_t b = 0; b < problem.binCount; ++b) {
    for (int32_t d = 0; d < dims; ++d) {
      const Load load = loads[static_cast<std::size_t>(b) * dims + d];
      if (load > problem.capacityOf(b, d)) return Overload{b, d, load, problem.capacityOf(b, d)};
    }
  }
  return std::nullopt;
}

std::string structuralError(const Problem &problem) {
  if (problem.dimensions < 1) return "a problem needs at least one dimension";
  if (problem.binCount < 0 || problem.itemCount < 0) return "negative bin or item count";
  const auto items = static_cast<std::size_t>(problem.itemCount);
  const auto dims = static_cast<std::size_t>(problem.dimensions);
  if (problem.capacity.size() != static_cast<std::size_t>(problem.binCount) * dims)
    return "capacity does not hold binCount * dimensions values";
  if (problem.size.size() != items * dims)
    return "size does not hold itemCount * dimensions values";
  if (problem.start.size() != items || problem.target.size() != items ||
      problem.pinned.size() != items)
    return "start, target and pinned must hold itemCount values";
  const auto inRange = [&](int32_t bin) { return bin >= 0 && bin < problem.binCount; };
  if (!std::all_of(problem.start.begin(), problem.start.end(), inRange) ||
      !std::all_of(problem.target.begin(), problem.target.end(), inRange))
    return "a start or target bin is out of range";
  for (std::size_t i = 0; i < items; ++i) {
    if (problem.pinned[i] != 0 && problem.start[i] != problem.target[i])
      return "a pinned item has a target other than its start";
  }
  return "";
}

std::string toDecimal(Load value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace plan
