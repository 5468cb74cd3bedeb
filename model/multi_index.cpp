#include "model/multi_index.h"

#include "model/anode.h"

namespace {

// A node matches a probe when it is the probe itself or holds its assignment.
bool matches(const ANode *node, const ANode &probe) {
  return node == &probe || node->equals(probe);
}

}  // namespace

template <typename Match>
uint32_t MultiIndex::findSlot(const Shard &shard, uint32_t key, Match match) {
  if (shard.count == 0) return kNone;
  for (uint32_t slot = homeOf(key, shard.capacity); shard.keys[slot] != 0;
       slot = nextSlot(slot, shard.capacity)) {
    if ((shard.keys[slot] & kKeyMask) == key && match(shard.keys[slot], shard.nodes[slot])) {
      return slot;
    }
  }
  return kNone;
}

void MultiIndex::place(Shard &shard, uint32_t key, ANode *node) {
  uint32_t slot = homeOf(key, shard.capacity);
  while (shard.keys[slot] != 0) slot = nextSlot(slot, shard.capacity);
  shard.keys[slot] = key;
  shard.nodes[slot] = node;
  ++shard.count;
}

void MultiIndex::grow(Shard &shard) {
  // Shards start at staggered sizes, so that they grow at different moments
  // and the index as a whole fills smoothly rather than in steps.
  const auto index = static_cast<uint32_t>(&shard - shards_);
  const uint32_t capacity =
      shard.capacity == 0 ? 16 + index / 2 : shard.capacity + shard.capacity / 2;
  Shard grown;
  grown.keys = std::make_unique<uint32_t[]>(capacity);  // zeroed: all empty
  grown.nodes = std::make_unique_for_overwrite<ANode *[]>(capacity);
  grown.capacity = capacity;
  for (uint32_t slot = 0; slot < shard.capacity; ++slot) {
    if (shard.keys[slot] != 0) place(grown, shard.keys[slot], shard.nodes[slot]);
  }
  shard = std::move(grown);
}

void MultiIndex::eraseSlot(Shard &shard, uint32_t slot) {
  // Backward shift: pull later entries of the run into the hole when their
  // home allows it, so no tombstones are needed. Entries never pass each
  // other, so equal keys keep their insertion order.
  uint32_t hole = slot;
  for (uint32_t next = nextSlot(hole, shard.capacity); shard.keys[next] != 0;
       next = nextSlot(next, shard.capacity)) {
    const uint32_t home = homeOf(shard.keys[next], shard.capacity);
    const bool homeInGap =
        hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (homeInGap) continue;
    shard.keys[hole] = shard.keys[next];
    shard.nodes[hole] = shard.nodes[next];
    hole = next;
  }
  shard.keys[hole] = 0;
  --shard.count;
}

void MultiIndex::insert(Fingerprint fingerprint, ANode *node) {
  if (host_ != nullptr && host_->markInHost(fingerprint, node)) {
    ++marked_;
    return;
  }
  Shard &shard = shards_[shardIndex(fingerprint)];
  // Keep the load at most 4/5.
  if (5 * (static_cast<uint64_t>(shard.count) + 1) > 4 * static_cast<uint64_t>(shard.capacity)) {
    grow(shard);
  }
  place(shard, keyOf(fingerprint), node);
  ++count_;
}

bool MultiIndex::markInHost(Fingerprint fingerprint, ANode *node) {
  Shard &shard = shards_[shardIndex(fingerprint)];
  const uint32_t slot = findSlot(shard, keyOf(fingerprint), [node](uint32_t key, ANode *held) {
    return (key & kMark) == 0 && held == node;
  });
  if (slot == kNone) return false;
  shard.keys[slot] |= kMark;
  return true;
}

ANode *MultiIndex::findEqual(Fingerprint fingerprint, const ANode &probe) const {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    const Shard &shard = host_->shards_[shardIndex(fingerprint)];
    const uint32_t slot = findSlot(shard, key, [&probe](uint32_t held, const ANode *node) {
      return (held & kMark) != 0 && matches(node, probe);
    });
    if (slot != kNone) return shard.nodes[slot];
  }
  const Shard &shard = shards_[shardIndex(fingerprint)];
  const uint32_t slot =
      findSlot(shard, key, [&probe](uint32_t, const ANode *node) { return matches(node, probe); });
  return slot == kNone ? nullptr : shard.nodes[slot];
}

void MultiIndex::eraseEqual(Fingerprint fingerprint, const ANode &probe) {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    Shard &shard = host_->shards_[shardIndex(fingerprint)];
    const uint32_t slot = findSlot(shard, key, [&probe](uint32_t held, const ANode *node) {
      return (held & kMark) != 0 && matches(node, probe);
    });
    if (slot != kNone) {
      shard.keys[slot] &= ~kMark;
      --marked_;
      return;
    }
  }
  Shard &shard = shards_[shardIndex(fingerprint)];
  const uint32_t slot =
      findSlot(shard, key, [&probe](uint32_t, const ANode *node) { return matches(node, probe); });
  if (slot != kNone) {
    eraseSlot(shard, slot);
    --count_;
  }
}

void MultiIndex::insert(ANode *node) { insert(fingerprintOf(*node), node); }

ANode *MultiIndex::findEqual(const ANode &probe) const {
  return findEqual(fingerprintOf(probe), probe);
}

void MultiIndex::eraseEqual(const ANode &probe) { eraseEqual(fingerprintOf(probe), probe); }

void MultiIndex::clear() {
  if (host_ != nullptr && marked_ != 0) {
    for (Shard &shard : host_->shards_) {
      for (uint32_t slot = 0; slot < shard.capacity; ++slot) shard.keys[slot] &= ~kMark;
    }
  }
  marked_ = 0;
  for (Shard &shard : shards_) shard = Shard();
  count_ = 0;
}
