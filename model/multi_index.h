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
// assignment, as the node registry does; a host takes up to two. For an entry
// whose node the host already holds, the subset only sets its own mark on the
// host's slot, so the same node in both costs one slot; other entries it
// keeps in slots of its own. The host must not erase or clear an entry that a
// subset marks, so subsets are cleared before their host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/fingerprint.h"

struct ANode;

class MultiIndex {
 public:
  MultiIndex() = default;
  // A subset index over `host`, which must outlive it. A host takes at most
  // two subsets and is no subset itself; otherwise this throws
  // std::logic_error.
  explicit MultiIndex(MultiIndex &host);
  MultiIndex(const MultiIndex &) = delete;
  MultiIndex &operator=(const MultiIndex &) = delete;

  void insert(Fingerprint fingerprint, ANode *node);
  // The node of an entry that equals the probe; when there is none, inserts
  // the node make() returns and returns it. One walk serves both.
  template <typename Make>
  ANode *findOrInsert(Fingerprint fingerprint, const ANode &probe, Make make);
  ANode *findEqual(Fingerprint fingerprint, const ANode &probe) const;
  // findEqual for a node that the host's findOrInsert has just made, before
  // it is inserted here. The host holds no other node with its assignment
  // and no mark can be on it yet, so in a subset only the entries of its own
  // slots can match.
  ANode *findEqualJustInserted(Fingerprint fingerprint, const ANode &node) const {
    if (host_ == nullptr) return findEqual(fingerprint, node);
    return mayHoldOwn(fingerprint) ? findOwn(fingerprint, node) : nullptr;
  }
  // insert for a node that the host's findOrInsert has just made, before
  // any other change to the host: the host's hint still holds it and no mark
  // is on it yet, so a subset marks it without a walk.
  void insertJustInserted(Fingerprint fingerprint, ANode *node) {
    if (host_ != nullptr && host_->hint_.node == node) [[likely]] {
      *host_->hint_.key |= mark_;
      ++marked_;
      return;
    }
    insert(fingerprint, node);
  }
  void eraseEqual(Fingerprint fingerprint, const ANode &probe);

  void insert(ANode *node);
  ANode *findEqual(const ANode &probe) const;
  void eraseEqual(const ANode &probe);

  // Starts loading the slot where a lookup of `fingerprint` begins, so that
  // a lookup issued a little later does not wait for memory. A shard without
  // slots gets a prefetch of a null address, which is harmless; a test for
  // it would make the compiler drop the prefetch altogether.
  //
  // A prefetch costs about a dozen instructions and pays only once lookups
  // miss the caches, so callers ask worthPrefetching() first: true from
  // 2^17 entries on, where the key arrays outgrow a 1 MiB cache.
  bool worthPrefetching() const { return size() >= kPrefetchFrom; }
  void prefetch(Fingerprint fingerprint) const {
    const Shard &shard = shards_[shardIndex(fingerprint)];
    __builtin_prefetch(shard.keys.get() + homeOf(keyOf(fingerprint), shard.capacity));
  }

  std::size_t size() const { return marked_ + count_; }
  bool empty() const { return size() == 0; }
  void clear();

 private:
  // Open addressing with linear probing, kept in key order: a slot holds a
  // key taken from the fingerprint (bits 31 and 30 are subset marks) and the
  // node, and the home slot of a key grows with the key, so the entries of a
  // shard sit in ascending key order, each at or after its home with no empty
  // slot in between. A lookup stops at the first larger key, so a miss costs
  // about as little as a hit; an insert shifts the rest of its run one slot
  // on; a shard grows fourfold by merging its entries into the larger array
  // in one pass. Runs may spill past the last home into a spill area; the
  // last slot always stays empty and ends every walk. The shard comes from
  // the fingerprint's top bits; each grows on its own, so growing never holds
  // two copies of the whole index.
  struct Shard {
    std::unique_ptr<uint32_t[]> keys;
    std::unique_ptr<ANode *[]> nodes;
    uint32_t capacity = 0;  // home slots
    uint32_t spill = 0;     // slots past the homes, the last one always empty
    uint32_t count = 0;
    uint32_t limit = 0;  // count that makes the shard grow: 7/10 of capacity
  };
  static constexpr int kShardBits = 4;
  static constexpr int kShardCount = 1 << kShardBits;
  // Bits 31 and 30 are the marks of the host's first and second subset.
  static constexpr uint32_t kFirstMark = 0x80000000u;
  static constexpr uint32_t kKeyMask = 0x3fffffffu;
  // An empty slot: above every key, so walks stop at it. Never marked.
  static constexpr uint32_t kEmpty = 0x20000000u;
  static constexpr uint32_t kMinSpill = 64;
  static constexpr std::size_t kPrefetchFrom = std::size_t{1} << 17;
  static constexpr uint32_t kNone = UINT32_MAX;

  static std::size_t shardIndex(Fingerprint fingerprint) {
    return static_cast<std::size_t>(fingerprint >> (64 - kShardBits));
  }
  // Keys have 29 bits, below kEmpty.
  static uint32_t keyOf(Fingerprint fingerprint) {
    return static_cast<uint32_t>(fingerprint >> 31) & (kEmpty - 1);
  }
  static uint32_t homeOf(uint32_t key, uint32_t capacity) {
    return static_cast<uint32_t>((static_cast<uint64_t>(key & kKeyMask) * capacity) >> 29);
  }

  ANode *findSlow(Fingerprint fingerprint, const ANode &probe) const;
  // In a subset, whose own entries are few: false when none of them can
  // have this fingerprint. Bit f >> 58 of ownBits_ is set for every own
  // entry's fingerprint f since the last clear; erases leave bits set.
  bool mayHoldOwn(Fingerprint fingerprint) const {
    return count_ != 0 && (ownBits_ >> (fingerprint >> 58) & 1) != 0;
  }
  // Looks only at this index's own slots.
  ANode *findOwn(Fingerprint fingerprint, const ANode &probe) const;
  ANode *findInSubset(Fingerprint fingerprint, const ANode &probe) const;

  // True when `node` is the probe or holds its assignment.
  static bool matches(const ANode *node, const ANode &probe) {
    return node == &probe || sameAssignment(node, probe);
  }
  static bool sameAssignment(const ANode *node, const ANode &probe);

  // Walks from the home of `key` to the slot whose node equals `probe`, or
  // to the slot past the last entry of that key, where an insert of it goes,
  // and sets `slot` to it. Returns the matching node, which becomes the hint,
  // or nullptr. The shard must have slots.
  ANode *walk(const Shard &shard, uint32_t key, const ANode &probe, uint32_t &slot) const;
  // Puts `node` in this index's own slots: at `slot` when it is where a walk
  // of `key` ended, else after the entries with keys up to `key`. Keeps the
  // load at most 7/10.
  void insertAt(Shard &shard, uint32_t key, uint32_t slot, ANode *node);
  static void eraseSlot(Shard &shard, uint32_t slot);
  // Rebuilds the shard with four times the homes and, with `widen`, twice
  // the spill area.
  void grow(Shard &shard, bool widen);
  // Fills `to`, whose sizes are set, with the entries of `from`; false when
  // they do not fit before its last slot.
  static bool mergeInto(const Shard &from, Shard &to);
  // The key word of the hinted slot if that slot holds exactly `node`, which
  // is not null.
  uint32_t *hintedKey(const ANode *node) const;
  // The key word of the slot holding exactly `node`, found by a walk, or
  // null when there is none.
  uint32_t *walkTo(Fingerprint fingerprint, const ANode *node);
  void insertOwn(Fingerprint fingerprint, ANode *node);

  // The node last found or inserted, and the key word of its slot, so that
  // a subset's lookup or mark of that node right after needs no walk. Any
  // move of slots replaces or clears it.
  struct Hint {
    const ANode *node = nullptr;
    uint32_t *key = nullptr;
  };

  Shard shards_[kShardCount];
  std::size_t count_ = 0;   // entries in this index's own slots
  std::size_t marked_ = 0;  // entries held as marks in the host
  MultiIndex *host_ = nullptr;
  uint32_t mark_ = 0;     // in a subset: its mark bit in the host's keys
  uint64_t ownBits_ = 0;  // in a subset: see mayHoldOwn
  int subsets_ = 0;       // in a host: subsets built over it
  mutable Hint hint_;
};

inline ANode *MultiIndex::walk(const Shard &shard, uint32_t key, const ANode &probe,
                               uint32_t &slot) const {
  uint32_t *keys = shard.keys.get();
  uint32_t at = homeOf(key, shard.capacity);
  while ((keys[at] & kKeyMask) < key) ++at;
  for (; (keys[at] & kKeyMask) == key; ++at) {
    if (matches(shard.nodes[at], probe)) {
      slot = at;
      hint_ = {shard.nodes[at], &keys[at]};
      return shard.nodes[at];
    }
  }
  slot = at;
  return nullptr;
}

inline uint32_t *MultiIndex::hintedKey(const ANode *node) const {
  return hint_.node == node ? hint_.key : nullptr;
}

inline void MultiIndex::insert(Fingerprint fingerprint, ANode *node) {
  if (host_ != nullptr) {
    // Mark the host's slot for this very node, if it has one.
    uint32_t *key = host_->hintedKey(node);
    if (key == nullptr) [[unlikely]]
      key = host_->walkTo(fingerprint, node);
    if (key != nullptr && (*key & mark_) == 0) {
      *key |= mark_;
      ++marked_;
      return;
    }
  }
  insertOwn(fingerprint, node);
}

inline void MultiIndex::insertAt(Shard &shard, uint32_t key, uint32_t slot, ANode *node) {
  if (shard.count + 1 > shard.limit) {
    grow(shard, false);
    slot = kNone;
  }
  for (;;) {
    uint32_t *keys = shard.keys.get();
    if (slot == kNone) {
      slot = homeOf(key, shard.capacity);
      while ((keys[slot] & kKeyMask) <= key) ++slot;
    }
    // The run goes on to the first empty slot; all of it from `slot` moves
    // one slot on, unless that would fill the last slot.
    uint32_t end = slot;
    while (keys[end] != kEmpty) ++end;
    if (end + 1 < shard.capacity + shard.spill) [[likely]] {
      ANode **nodes = shard.nodes.get();
      for (uint32_t at = end; at > slot; --at) {
        keys[at] = keys[at - 1];
        nodes[at] = nodes[at - 1];
      }
      keys[slot] = key;
      nodes[slot] = node;
      ++shard.count;
      break;
    }
    grow(shard, true);
    slot = kNone;
  }
  hint_ = {node, &shard.keys[slot]};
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
  // with that assignment, so the mark alone answers for the host, and no own
  // entries for the rest.
  if (const uint32_t *key = host_->hintedKey(&probe)) {
    if ((*key & mark_) != 0) return const_cast<ANode *>(&probe);
    return mayHoldOwn(fingerprint) ? findOwn(fingerprint, probe) : nullptr;
  }
  return findSlow(fingerprint, probe);
}

inline ANode *MultiIndex::findSlow(Fingerprint fingerprint, const ANode &probe) const {
  const uint32_t key = keyOf(fingerprint);
  if (host_ != nullptr && marked_ != 0) {
    // The host holds at most one node per assignment: if that node is marked,
    // it is this index's entry.
    const Shard &shard = host_->shards_[shardIndex(fingerprint)];
    uint32_t slot = 0;
    ANode *held = shard.capacity != 0 ? host_->walk(shard, key, probe, slot) : nullptr;
    if (held != nullptr && (shard.keys[slot] & mark_) != 0) return held;
  }
  return findOwn(fingerprint, probe);
}

inline ANode *MultiIndex::findOwn(Fingerprint fingerprint, const ANode &probe) const {
  const Shard &shard = shards_[shardIndex(fingerprint)];
  if (shard.count == 0) return nullptr;
  uint32_t slot = 0;
  return walk(shard, keyOf(fingerprint), probe, slot);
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
  if (shard.capacity != 0) {
    if (ANode *found = walk(shard, key, probe, slot)) return found;
  }
  ANode *node = make();
  insertAt(shard, key, slot, node);
  return node;
}
