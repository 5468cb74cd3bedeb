#include "model/multi_index.h"

#include <bit>

#include "model/large_pages.h"

MultiIndex::MultiIndex(std::size_t slots)
    : firstCapacity_(
          std::bit_ceil(static_cast<uint32_t>(std::max<std::size_t>(slots, kMinCapacity)))) {
  allocate(firstCapacity_);
}

MultiIndex::~MultiIndex() { release(); }

namespace {

std::size_t regionBytes(uint32_t capacity) {
  // A key and a node pointer per slot.
  return std::size_t{capacity} * (sizeof(uint32_t) + sizeof(void *));
}

}  // namespace

void MultiIndex::allocate(uint32_t capacity) {
  region_ = static_cast<std::byte *>(allocateZeroed(regionBytes(capacity)));
  keys_ = reinterpret_cast<uint32_t *>(region_);
  nodes_ = reinterpret_cast<ANode **>(region_ + std::size_t{capacity} * sizeof(uint32_t));
  capacity_ = capacity;
  shift_ = 32 - std::countr_zero(capacity);
  limit_ = std::size_t{capacity} / 4 * 3;
}

void MultiIndex::release() { releaseZeroed(region_, regionBytes(capacity_)); }

void MultiIndex::grow() {
  std::byte *region = region_;
  const uint32_t *keys = keys_;
  ANode *const *nodes = nodes_;
  const uint32_t capacity = capacity_;
  allocate(2 * capacity);
  // From the start of a run, so that each run is moved in its order and the
  // entries of one key keep their order of insertion.
  uint32_t first = 0;
  while (keys[first] != 0) ++first;
  for (uint32_t k = 1; k <= capacity; ++k) {
    const uint32_t slot = (first + k) & (capacity - 1);
    if (keys[slot] == 0) continue;
    const uint32_t to = emptySlot(keys[slot]);
    keys_[to] = keys[slot];
    nodes_[to] = nodes[slot];
  }
  releaseZeroed(region, regionBytes(capacity));
}

void MultiIndex::insert(ANode *node) { insert(fingerprintOf(*node), node); }

ANode *MultiIndex::findEqual(const ANode &probe) const {
  return findEqual(fingerprintOf(probe), probe);
}

void MultiIndex::clear() {
  release();
  allocate(firstCapacity_);
  count_ = 0;
}
