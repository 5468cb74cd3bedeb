#include "model/multi_index.h"

#include <algorithm>
#include <stdexcept>

#include "model/anode.h"

MultiIndex::MultiIndex(MultiIndex &host) : host_(&host) {
  if (host.host_ != nullptr || host.subsets_ == 2) {
    throw std::logic_error("MultiIndex: a host takes at most two subsets and is no subset");
  }
  mark_ = kFirstMark >> host.subsets_++;
}

bool MultiIndex::sameAssignment(const ANode *node, const ANode &probe) {
  return node->equals(probe);
}

void MultiIndex::grow(Shard &shard, bool widen) {
  // A shard grows fourfold once 7/10 of its homes are taken: about a third of
  // the moves that doubling takes, at the price of a lower load. Shards start at
  // sizes staggered over a factor of four (16 to 61 homes), so that they grow
  // at different moments and the index as a whole fills smoothly rather than
  // in steps. The spill area widens only when a run reached its end, which
  // takes keys crowded at the top of the range.
  const auto index = static_cast<uint32_t>(&shard - shards_);
  Shard grown;
  grown.capacity = shard.capacity == 0 ? 16 + 3 * index : 4 * shard.capacity;
  grown.spill = shard.spill == 0 ? kMinSpill : widen ? 2 * shard.spill : shard.spill;
  grown.limit = static_cast<uint32_t>(7 * static_cast<uint64_t>(grown.capacity) / 10);
  grown.count = shard.count;
  while (!mergeInto(shard, grown)) grown.spill *= 2;
  shard = std::move(grown);
  hint_ = {};
}

bool MultiIndex::mergeInto(const Shard &from, Shard &to) {
  const uint32_t slots = to.capacity + to.spill;
  to.keys = std::make_unique_for_overwrite<uint32_t[]>(slots);
  to.nodes = std::make_unique_for_overwrite<ANode *[]>(slots);
  uint32_t *keys = to.keys.get();
  ANode **nodes = to.nodes.get();
  std::fill(keys, keys + slots, kEmpty);
  // Entries come out in key order, and their new homes keep that order, so
  // each goes to its new home or right after the one before.
  uint32_t next = 0;
  const uint32_t *fromKeys = from.keys.get();
  ANode *const *fromNodes = from.nodes.get();
  const uint32_t fromSlots = from.capacity + from.spill;
  const uint32_t capacity = to.capacity;
  for (uint32_t slot = 0; slot < fromSlots; ++slot) {
    const uint32_t key = fromKeys[slot];
    if (key == kEmpty) continue;
    next = std::max(next, homeOf(key, capacity));
    if (next + 1 >= slots) return false;  // the last slot must stay empty
    keys[next] = key;
    nodes[next] = fromNodes[slot];
    ++next;
  }
  return true;
}

void MultiIndex::eraseSlot(Shard &shard, uint32_t slot) {
  // Backward shift: the rest of the run moves one slot back while its
  // entries stand past their homes, so no tombstones are needed and the key
  // order holds.
  uint32_t *keys = shard.keys.get();
  ANode **nodes = shard.nodes.get();
  uint32_t hole = slot;
  while (keys[hole + 1] != kEmpty && homeOf(keys[hole + 1], shard.capacity) <= hole) {
    keys[hole] = keys[hole + 1];
    nodes[hole] = nodes[hole + 1];
    ++hole;
  }
  keys[hole] = kEmpty;
  --shard.count;
}

uint32_t *MultiIndex::walkTo(Fingerprint fingerprint, const ANode *node) {
  Shard &shard = shards_[shardIndex(fingerprint)];
  uint32_t slot = 0;
  const bool holds = shard.capacity != 0 && walk(shard, keyOf(fingerprint), *node, slot) == node;
  return holds ? &shard.keys[slot] : nullptr;
}

void MultiIndex::insertOwn(Fingerprint fingerprint, ANode *node) {
  if (host_ != nullptr) ownBits_ |= uint64_t{1} << (fingerprint >> 58);
  insertAt(shards_[shardIndex(fingerprint)], keyOf(fingerprint), kNone, node);
}

void MultiIndex::eraseEqual(Fingerprint fingerprint, const ANode &probe) {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    uint32_t *found = host_->hintedKey(&probe);
    if (found == nullptr) {
      Shard &shard = host_->shards_[shardIndex(fingerprint)];
      uint32_t slot = 0;
      if (shard.capacity != 0 && host_->walk(shard, key, probe, slot) != nullptr) {
        found = &shard.keys[slot];
      }
    }
    if (found != nullptr && (*found & mark_) != 0) {
      *found &= ~mark_;
      --marked_;
      return;
    }
  }
  Shard &shard = shards_[shardIndex(fingerprint)];
  if (shard.count == 0) return;
  uint32_t slot = 0;
  if (walk(shard, key, probe, slot) != nullptr) {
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
      const uint32_t slots = shard.capacity + shard.spill;
      for (uint32_t slot = 0; slot < slots; ++slot) shard.keys[slot] &= ~mark_;
    }
  }
  marked_ = 0;
  for (Shard &shard : shards_) shard = Shard();
  count_ = 0;
  ownBits_ = 0;
  hint_ = {};
}
