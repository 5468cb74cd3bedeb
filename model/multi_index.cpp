#include "model/multi_index.h"

#include "model/anode.h"

bool MultiIndex::sameAssignment(const ANode *node, const ANode &probe) {
  return node->equals(probe);
}

void MultiIndex::grow(Shard &shard) {
  // A shard doubles. Shards start at sizes staggered over a factor of two, so
  // that they grow at different moments and the index as a whole fills
  // smoothly, at about 1.8 slots per entry, rather than in steps.
  const auto index = static_cast<uint32_t>(&shard - shards_);
  const uint32_t capacity = shard.capacity == 0 ? 16 + index : 2 * shard.capacity;
  Shard grown;
  grown.keys = std::make_unique<uint32_t[]>(capacity);  // zeroed: all empty
  grown.nodes = std::make_unique_for_overwrite<ANode *[]>(capacity);
  grown.capacity = capacity;
  for (uint32_t slot = 0; slot < shard.capacity; ++slot) {
    const uint32_t key = shard.keys[slot];
    if (key != 0) place(grown, homeOf(key, capacity), key, shard.nodes[slot]);
  }
  grown.limit = static_cast<uint32_t>(4 * static_cast<uint64_t>(capacity) / 5);
  shard = std::move(grown);
  hint_ = {};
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

void MultiIndex::insertOwn(Fingerprint fingerprint, ANode *node) {
  const uint32_t key = keyOf(fingerprint);
  Shard &shard = shards_[shardIndex(fingerprint)];
  // Where an unsuccessful lookup of this key ended, if no slot has been
  // filled since: the walk from the home would end there too.
  const bool hinted = hint_.shard == &shard && hint_.key == key && shard.keys[hint_.slot] == 0;
  insertAt(shard, key, hinted ? hint_.slot : kNone, node);
}

void MultiIndex::eraseEqual(Fingerprint fingerprint, const ANode &probe) {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    Shard &shard = host_->shards_[shardIndex(fingerprint)];
    uint32_t slot = host_->hinted(shard, &probe);
    if (slot == kNone) slot = host_->walk(shard, key, probe);
    if (slot != kNone && (shard.keys[slot] & kMark) != 0) {
      shard.keys[slot] &= ~kMark;
      --marked_;
      return;
    }
  }
  Shard &shard = shards_[shardIndex(fingerprint)];
  if (shard.count == 0) return;
  const uint32_t slot = walk(shard, key, probe);
  if (shard.keys[slot] != 0) {
    eraseSlot(shard, slot);
    hint_ = {};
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
  hint_ = {};
}
