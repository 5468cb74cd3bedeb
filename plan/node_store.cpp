#include "plan/node_store.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace plan {

namespace {

// SplitMix64's finaliser: a bijective mix of 64 bits.
uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

NodeStore::NodeStore(const Problem &problem)
    : problem_(problem),
      dims_(problem.dimensions),
      blocks_((problem.binCount + (1 << kBlockBits) - 1) >> kBlockBits) {}

uint64_t NodeStore::code(int32_t item, int32_t bin) const {
  return mix64((static_cast<uint64_t>(static_cast<uint32_t>(item)) << 32) |
               static_cast<uint32_t>(bin));
}

void NodeStore::computeBlock(Node &node, int32_t block) const {
  const int32_t first = block << kBlockBits;
  const int32_t last = std::min(problem_.binCount, first + (1 << kBlockBits));
  Amount *most = &node.blockRoom[static_cast<std::size_t>(block) * dims_];
  std::fill_n(most, dims_, 0);
  for (int32_t b = first; b < last; ++b) {
    const Amount *room = &node.room[static_cast<std::size_t>(b) * dims_];
    for (int32_t d = 0; d < dims_; ++d) most[d] = std::max(most[d], room[d]);
  }
}

NodeStore::Node &NodeStore::allocate(int32_t misplaced) {
  Node &node = nodes_.emplace_back();
  node.sameFingerprint = -1;
  node.bins = arena_.allocate<int32_t>(static_cast<std::size_t>(problem_.itemCount));
  node.room = arena_.allocate<Amount>(static_cast<std::size_t>(problem_.binCount) * dims_);
  node.blockRoom = arena_.allocate<Amount>(static_cast<std::size_t>(blocks_) * dims_);
  node.misplaced = arena_.allocate<int32_t>(static_cast<std::size_t>(misplaced));
  node.h = misplaced;
  return node;
}

int32_t NodeStore::addStart() {
  int32_t misplaced = 0;
  for (int32_t i = 0; i < problem_.itemCount; ++i)
    misplaced += problem_.start[i] != problem_.target[i];
  Node &node = allocate(misplaced);
  node.parent = node.item = node.from = node.to = -1;
  node.g = 0;
  node.fingerprint = 0;
  std::copy(problem_.capacity.begin(), problem_.capacity.end(), node.room);
  int32_t *nextMisplaced = node.misplaced;
  for (int32_t i = problem_.itemCount - 1; i >= 0; --i) {
    const int32_t bin = problem_.start[i];
    node.bins[i] = bin;
    node.fingerprint ^= code(i, bin);
    if (bin != problem_.target[i]) *nextMisplaced++ = i;
    Amount *room = &node.room[static_cast<std::size_t>(bin) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      assert(room[d] >= problem_.sizeOf(i, d));
      room[d] -= problem_.sizeOf(i, d);
    }
  }
  for (int32_t block = 0; block < blocks_; ++block) computeBlock(node, block);
  return static_cast<int32_t>(nodes_.size() - 1);
}

int32_t NodeStore::add(const Child &child) {
  const Node &parent = nodes_[child.parent];
  const int32_t item = child.item;
  const int32_t from = parent.bins[item];
  const int32_t to = child.to;
  const int32_t target = problem_.target[item];
  Node &node = allocate(parent.h - (from != target) + (to != target));
  node.parent = child.parent;
  node.item = item;
  node.from = from;
  node.to = to;
  node.g = parent.g + (from == target ? 2 : 1);
  node.fingerprint = parent.fingerprint ^ code(item, from) ^ code(item, to);

  std::copy_n(parent.bins, problem_.itemCount, node.bins);
  node.bins[item] = to;
  std::copy_n(parent.room, static_cast<std::size_t>(problem_.binCount) * dims_, node.room);
  for (int32_t d = 0; d < dims_; ++d) {
    const Amount size = problem_.sizeOf(item, d);
    node.room[static_cast<std::size_t>(from) * dims_ + d] += size;
    node.room[static_cast<std::size_t>(to) * dims_ + d] -= size;
  }
  std::copy_n(parent.blockRoom, static_cast<std::size_t>(blocks_) * dims_, node.blockRoom);
  computeBlock(node, from >> kBlockBits);
  computeBlock(node, to >> kBlockBits);

  // The item leaves the misplaced list when it reaches its target and joins
  // it when it leaves it; the list stays ordered from the highest item down.
  const int32_t *first = parent.misplaced;
  const int32_t *last = first + parent.h;
  if (from != target && to == target) {
    std::remove_copy(first, last, node.misplaced, item);
  } else if (from == target) {
    const int32_t *at = std::lower_bound(first, last, item, std::greater<>());
    int32_t *out = std::copy(first, at, node.misplaced);
    *out++ = item;
    std::copy(at, last, out);
  } else {
    std::copy(first, last, node.misplaced);
  }
  return static_cast<int32_t>(nodes_.size() - 1);
}

void NodeStore::close(int32_t index) {
  Node &node = nodes_[index];
  auto [slot, inserted] = closed_.try_emplace(node.fingerprint, index);
  if (!inserted) {
    node.sameFingerprint = slot->second;
    slot->second = index;
  }
}

bool NodeStore::isClosed(const Child &child) const {
  const Node &parent = nodes_[child.parent];
  const int32_t item = child.item;
  const uint64_t fingerprint =
      parent.fingerprint ^ code(item, parent.bins[item]) ^ code(item, child.to);
  const auto slot = closed_.find(fingerprint);
  if (slot == closed_.end()) return false;
  const int32_t *bins = parent.bins;
  const int32_t *end = bins + problem_.itemCount;
  for (int32_t index = slot->second; index >= 0; index = nodes_[index].sameFingerprint) {
    const int32_t *other = nodes_[index].bins;
    if (other[item] == child.to && std::equal(bins, bins + item, other) &&
        std::equal(bins + item + 1, end, other + item + 1))
      return true;
  }
  return false;
}

int32_t NodeStore::nextFitting(const Node &node, int32_t item, int32_t bin) const {
  const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
  const auto blockFits = [&](int32_t block) {
    const Amount *most = &node.blockRoom[static_cast<std::size_t>(block) * dims_];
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
        if (fits(node, item, bin)) return bin;
      }
    }
    bin = first - 1;
  }
  return -1;
}

std::vector<Move> NodeStore::pathTo(int32_t index) const {
  std::vector<Move> moves;
  for (; nodes_[index].parent >= 0; index = nodes_[index].parent) {
    const Node &node = nodes_[index];
    moves.push_back({node.item, node.from, node.to});
  }
  std::reverse(moves.begin(), moves.end());
  return moves;
}

}  // namespace plan
