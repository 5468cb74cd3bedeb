#include "plan/search_state.h"

#include <algorithm>
#include <cassert>

namespace plan {

SearchState::SearchState(const Problem &problem)
    : problem_(problem),
      dims_(problem.dimensions),
      bins_(problem.start),
      room_(problem.capacity),
      blockRoom_(
          static_cast<std::size_t>((problem.binCount + (1 << kBlockBits) - 1) >> kBlockBits) *
          dims_),
      misplaced_(problem.itemCount) {
  for (int32_t i = 0; i < problem_.itemCount; ++i) {
    const int32_t bin = bins_[i];
    if (misplacedIn(i, bin)) misplaced_.insert(i);
    Amount *room = &room_[static_cast<std::size_t>(bin) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      assert(room[d] >= problem_.sizeOf(i, d));
      room[d] -= problem_.sizeOf(i, d);
    }
  }
  const auto blocks = static_cast<int32_t>(blockRoom_.size() / dims_);
  for (int32_t block = 0; block < blocks; ++block) computeBlock(block);
}

void SearchState::computeBlock(int32_t block) {
  const int32_t first = block << kBlockBits;
  const int32_t last = std::min(problem_.binCount, first + (1 << kBlockBits));
  Amount *most = &blockRoom_[static_cast<std::size_t>(block) * dims_];
  std::fill_n(most, dims_, 0);
  for (int32_t b = first; b < last; ++b) {
    const Amount *room = &room_[static_cast<std::size_t>(b) * dims_];
    for (int32_t d = 0; d < dims_; ++d) most[d] = std::max(most[d], room[d]);
  }
}

void SearchState::move(int32_t item, int32_t to) {
  const int32_t from = bins_[item];
  assert(from != to && problem_.pinned[item] == 0 && mayEnter(item, to));
  bins_[item] = to;
  if (misplacedIn(item, to)) {
    misplaced_.insert(item);
  } else {
    misplaced_.erase(item);
  }
  Amount *fromRoom = &room_[static_cast<std::size_t>(from) * dims_];
  Amount *toRoom = &room_[static_cast<std::size_t>(to) * dims_];
  Amount *fromMost = &blockRoom_[static_cast<std::size_t>(from >> kBlockBits) * dims_];
  Amount *toMost = &blockRoom_[static_cast<std::size_t>(to >> kBlockBits) * dims_];
  // The room the item leaves can only raise its block's maximum; the room
  // it takes lowers its block's maximum only where it was that maximum.
  bool toWasMost = false;
  for (int32_t d = 0; d < dims_; ++d) {
    const Amount size = problem_.sizeOf(item, d);
    fromRoom[d] += size;
    fromMost[d] = std::max(fromMost[d], fromRoom[d]);
    toWasMost = toWasMost || (size != 0 && toRoom[d] == toMost[d]);
    toRoom[d] -= size;
  }
  if (toWasMost) computeBlock(to >> kBlockBits);
}

int32_t SearchState::nextEnterable(int32_t item, int32_t bin) const {
  const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
  const auto blockFits = [&](int32_t block) {
    const Amount *most = &blockRoom_[static_cast<std::size_t>(block) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      if (size[d] > most[d]) return false;
    }
    return true;
  };
  while (bin >= 0) {
    const int32_t block = bin >> kBlockBits;
    const int32_t first = block << kBlockBits;
    if (blockFits(block)) {
      for (; bin >= first; --bin) {
        if (mayEnter(item, bin)) return bin;
      }
    }
    bin = first - 1;
  }
  return -1;
}

}  // namespace plan
