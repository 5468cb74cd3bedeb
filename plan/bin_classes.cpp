#include "plan/bin_classes.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace plan {

BinClasses::BinClasses(const Problem &problem) {
  const int32_t dims = problem.dimensions;
  std::vector<bool> targeted(static_cast<std::size_t>(problem.binCount), false);
  for (const int32_t bin : problem.target) targeted[bin] = true;
  // Untargeted bins by capacity, each list from the lowest bin up.
  std::map<std::vector<Amount>, std::vector<int32_t>> byCapacity;
  for (int32_t b = 0; b < problem.binCount; ++b) {
    if (targeted[b]) continue;
    const auto first = problem.capacity.begin() + static_cast<std::ptrdiff_t>(b) * dims;
    byCapacity[std::vector<Amount>(first, first + dims)].push_back(b);
  }
  for (auto &[capacity, bins] : byCapacity) {
    if (bins.size() >= 2) members_.push_back(std::move(bins));
  }
  if (members_.empty()) return;
  // Classes numbered by their lowest bin, so that the numbering follows the
  // problem and not the map's order of capacities.
  std::sort(members_.begin(), members_.end());
  classOf_.assign(static_cast<std::size_t>(problem.binCount), -1);
  indexOf_.assign(static_cast<std::size_t>(problem.binCount), -1);
  for (int32_t k = 0; k < classCount(); ++k) {
    for (std::size_t at = 0; at < members_[k].size(); ++at) {
      classOf_[members_[k][at]] = k;
      indexOf_[members_[k][at]] = static_cast<int32_t>(at);
    }
  }
}

}  // namespace plan
