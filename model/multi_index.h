// MultiIndex: nodes found by the assignment they hold.
//
// A bag of (fingerprint, node) entries. findEqual returns an entry whose node
// equals the probe (ANode::equals, the stored node as receiver), or nullptr;
// eraseEqual removes one such entry. Every insert adds an entry, so a node, or
// several nodes with equal assignments, may be held more than once, and size()
// counts entries. When several entries hold equal assignments, which of them
// findEqual returns is unspecified. Entries are non-owning.
//
// The caller passes the fingerprint of the node or probe (fingerprintOf, or a
// value derived from a neighbour's); the overloads without one compute it.
//
// A subset index is built over a host index that holds at most one node per
// assignment, as the node registry does. For an entry whose node the host
// already holds, the subset only sets a mark on the host's slot, so the same
// node in both costs one slot; other entries it keeps in slots of its own. The
// host must not erase or clear an entry that its subset marks, so a subset is
// cleared before its host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/fingerprint.h"

struct ANode;

class MultiIndex {
 public:
  MultiIndex() = default;
  // A subset index over `host`, which must outlive it.
  explicit MultiIndex(MultiIndex &host) : host_(&host) {}
  MultiIndex(const MultiIndex &) = delete;
  MultiIndex &operator=(const MultiIndex &) = delete;

  void insert(Fingerprint fingerprint, ANode *node);
  // The node of an entry that equals the probe; when there is none, inserts
  // the node make() returns and returns it. One walk serves both.
  template <typename Make>
  ANode *findOrInsert(Fingerprint fingerprint, const ANode &probe, Make make);
  ANode *findEqual(Fingerprint fingerprint, const ANode &probe) const;
  void eraseEqual(Fingerprint fingerprint, const ANode &probe);

  void insert(ANode *node);
  ANode *findEqual(const ANode &probe) const;
  void eraseEqual(const ANode &probe);

  // Starts loading the slots where a lookup of `fingerprint` begins, so that
  // a lookup issued a little later does not wait for memory.
  void prefetch(Fingerprint fingerprint) const {
    const Shard &shard = shards_[shardIndex(fingerprint)];
    if (shard.capacity == 0) return;
    const uint32_t home = homeOf(keyOf(fingerprint), shard.capacity);
    __builtin_prefetch(&shard.keys[home]);
    __builtin_prefetch(&shard.nodes[home]);
  }

  std::size_t size() const { return marked_ + count_; }
  bool empty() const { return size() == 0; }
  void clear();

 private:
  // Open addressing with linear probing. A slot holds a 31-bit key taken from
  // the fingerprint (0 marks an empty slot; bit 31 is the subset mark) and the
  // node. The shard comes from the fingerprint's top bits; each grows on its
  // own, so growing never holds two copies of the whole index.
  struct Shard {
    std::unique_ptr<uint32_t[]> keys;
    std::unique_ptr<ANode *[]> nodes;
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t limit = 0;  // count that makes the shard grow: 4/5 of capacity
  };
  static constexpr int kShardBits = 4;
  static constexpr int kShardCount = 1 << kShardBits;
  static constexpr uint32_t kMark = 0x80000000u;
  static constexpr uint32_t kKeyMask = 0x7fffffffu;
  static constexpr uint32_t kNone = UINT32_MAX;

  static std::size_t shardIndex(Fingerprint fingerprint) {
    return static_cast<std::size_t>(fingerprint >> (64 - kShardBits));
  }
  static uint32_t keyOf(Fingerprint fingerprint) {
    const uint32_t key = static_cast<uint32_t>(fingerprint >> 29) & kKeyMask;
    return key == 0 ? 1 : key;
  }
  static uint32_t homeOf(uint32_t key, uint32_t capacity) {
    return static_cast<uint32_t>((static_cast<uint64_t>(key & kKeyMask) * capacity) >> 31);
  }
  static uint32_t nextSlot(uint32_t slot, uint32_t capacity) {
    return slot + 1 == capacity ? 0 : slot + 1;
  }

  ANode *findSlow(Fingerprint fingerprint, const ANode &probe) const;
  ANode *findInSubset(Fingerprint fingerprint, const ANode &probe) const;

  // True when `node` is the probe or holds its assignment.
  static bool matches(const ANode *node, const ANode &probe) {
    return node == &probe || sameAssignment(node, probe);
  }
  static bool sameAssignment(const ANode *node, const ANode &probe);

  // Walks the probe sequence of `key` to the first slot whose node equals
  // `probe`, or to the empty slot that ends it. Records the slot as the hint.
  uint32_t walk(const Shard &shard, uint32_t key, const ANode &probe) const;
  // Fills the first empty slot from `slot` on and returns it.
  static uint32_t place(Shard &shard, uint32_t slot, uint32_t key, ANode *node);
  static void eraseSlot(Shard &shard, uint32_t slot);
  void grow(Shard &shard);
  // The hinted slot if it holds exactly `node`, else kNone.
  uint32_t hinted(const Shard &shard, const ANode *node) const;
  void insertOwn(Fingerprint fingerprint, ANode *node);
  // Puts `node` in this index's own slots: at `slot`, the empty slot where a
  // walk of `key` ended, or from the home when it is kNone or the shard must
  // grow first. Keeps the load at most 4/5.
  void insertAt(Shard &shard, uint32_t key, uint32_t slot, ANode *node);

  // Where the last walk ended: the slot holding the match, or the empty slot
  // where an insert of the same key goes. A lookup followed by an insert or a
  // mark of the same node then walks once. Any move of slots clears it.
  struct Hint {
    const Shard *shard = nullptr;
    uint32_t slot = 0;
    uint32_t key = 0;
  };

  Shard shards_[kShardCount];
  std::size_t count_ = 0;   // entries in this index's own slots
  std::size_t marked_ = 0;  // entries held as marks in the host
  MultiIndex *host_ = nullptr;
  mutable Hint hint_;
};

inline uint32_t MultiIndex::walk(const Shard &shard, uint32_t key, const ANode &probe) const {
  if (shard.capacity == 0) return kNone;
  uint32_t slot = homeOf(key, shard.capacity);
  for (; shard.keys[slot] != 0; slot = nextSlot(slot, shard.capacity)) {
    if ((shard.keys[slot] & kKeyMask) == key && matches(shard.nodes[slot], probe)) break;
  }
  hint_ = {&shard, slot, key};
  return slot;
}

inline uint32_t MultiIndex::hinted(const Shard &shard, const ANode *node) const {
  const bool holds =
      hint_.shard == &shard && shard.keys[hint_.slot] != 0 && shard.nodes[hint_.slot] == node;
  return holds ? hint_.slot : kNone;
}

inline uint32_t MultiIndex::place(Shard &shard, uint32_t slot, uint32_t key, ANode *node) {
  while (shard.keys[slot] != 0) slot = nextSlot(slot, shard.capacity);
  shard.keys[slot] = key;
  shard.nodes[slot] = node;
  ++shard.count;
  return slot;
}

inline void MultiIndex::insert(Fingerprint fingerprint, ANode *node) {
  if (host_ != nullptr) {
    // Mark the host's slot for this very node, if it has one.
    Shard &shard = host_->shards_[shardIndex(fingerprint)];
    uint32_t slot = host_->hinted(shard, node);
    if (slot == kNone) [[unlikely]]
      slot = host_->walk(shard, keyOf(fingerprint), *node);
    if (slot != kNone && shard.keys[slot] != 0 && shard.nodes[slot] == node &&
        (shard.keys[slot] & kMark) == 0) {
      shard.keys[slot] |= kMark;
      ++marked_;
      return;
    }
  }
  insertOwn(fingerprint, node);
}

inline void MultiIndex::insertAt(Shard &shard, uint32_t key, uint32_t slot, ANode *node) {
  if (shard.count + 1 > shard.limit) {
    grow(shard);
    slot = kNone;
  }
  if (slot == kNone) slot = homeOf(key, shard.capacity);
  hint_ = {&shard, place(shard, slot, key, node), key};
  ++count_;
}

inline ANode *MultiIndex::findEqual(Fingerprint fingerprint, const ANode &probe) const {
  if (marked_ != 0) return findInSubset(fingerprint, probe);
  // Most lookups in a small index end at an empty shard.
  if (shards_[shardIndex(fingerprint)].count == 0) return nullptr;
  return findSlow(fingerprint, probe);
}

inline ANode *MultiIndex::findInSubset(Fingerprint fingerprint, const ANode &probe) const {
  // Looking up a node the host last walked to: the host holds no other node
  // with that assignment, so the mark alone answers for the host, and an
  // empty own shard for the rest.
  const Shard &shard = host_->shards_[shardIndex(fingerprint)];
  const uint32_t slot = host_->hinted(shard, &probe);
  if (slot != kNone) {
    if ((shard.keys[slot] & kMark) != 0) return shard.nodes[slot];
    if (shards_[shardIndex(fingerprint)].count == 0) return nullptr;
  }
  return findSlow(fingerprint, probe);
}

inline ANode *MultiIndex::findSlow(Fingerprint fingerprint, const ANode &probe) const {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    // The host holds at most one node per assignment: if that node is marked,
    // it is this index's entry.
    const Shard &shard = host_->shards_[shardIndex(fingerprint)];
    uint32_t slot = host_->hinted(shard, &probe);
    if (slot == kNone) slot = host_->walk(shard, key, probe);
    if (slot != kNone && (shard.keys[slot] & kMark) != 0) return shard.nodes[slot];
  }
  const Shard &shard = shards_[shardIndex(fingerprint)];
  if (shard.count == 0) return nullptr;
  const uint32_t slot = walk(shard, key, probe);
  return shard.keys[slot] != 0 ? shard.nodes[slot] : nullptr;
}

template <typename Make>
ANode *MultiIndex::findOrInsert(Fingerprint fingerprint, const ANode &probe, Make make) {
  if (host_ != nullptr) {
    if (ANode *found = findEqual(fingerprint, probe)) return found;
    ANode *node = make();
    insert(fingerprint, node);
    return node;
  }
  const uint32_t key = keyOf(fingerprint);
  Shard &shard = shards_[shardIndex(fingerprint)];
  uint32_t slot = kNone;
  if (shard.count != 0) {
    slot = walk(shard, key, probe);
    if (shard.keys[slot] != 0) return shard.nodes[slot];
  }
  ANode *node = make();
  insertAt(shard, key, slot, node);
  return node;
}
