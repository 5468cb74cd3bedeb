// MultiIndex: nodes found by the assignment they hold; the node registry.
//
// A bag of (fingerprint, node) entries to which entries are only ever added.
// findEqual returns the first entry inserted whose node is the probe or
// equals it (ANode::equals, the stored node as receiver), or nullptr. Every
// insert adds an entry, so size() counts entries. Entries are non-owning.
//
// The caller passes the fingerprint of the node or probe (fingerprintOf, or a
// value derived from a neighbour's); the overloads without one compute it.
//
// Open addressing with linear probing: a slot holds the top 32 bits of a
// fingerprint (never 0, which marks an empty slot) and the node, and a key's
// walk starts at the slot its top bits name. The table starts with the room
// its owner asks for and doubles when it is three quarters full.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "model/anode.h"
#include "model/fingerprint.h"

class MultiIndex {
 public:
  // Room for three quarters of `slots` entries before the first growth;
  // `slots` is rounded up to a power of two of at least 16.
  explicit MultiIndex(std::size_t slots = kMinCapacity);
  ~MultiIndex();
  MultiIndex(const MultiIndex &) = delete;
  MultiIndex &operator=(const MultiIndex &) = delete;

  void insert(Fingerprint fingerprint, ANode *node) {
    place(keyOf(fingerprint), emptySlot(keyOf(fingerprint)), node);
  }
  void insert(ANode *node);

  ANode *findEqual(Fingerprint fingerprint, const ANode &probe) const {
    const uint32_t slot = walk(keyOf(fingerprint), probe);
    return keys_[slot] != 0 ? nodes_[slot] : nullptr;
  }
  ANode *findEqual(const ANode &probe) const;

  // The node of an entry that equals the probe; when there is none, inserts
  // the node make() returns and returns it. One walk serves both. make()
  // must not use this index.
  template <typename Make>
  ANode *findOrInsert(Fingerprint fingerprint, const ANode &probe, Make make) {
    const uint32_t key = keyOf(fingerprint);
    const uint32_t slot = walk(key, probe);
    if (keys_[slot] != 0) return nodes_[slot];
    ANode *node = make();
    place(key, slot, node);
    return node;
  }

  // Starts loading the slot where a lookup of `fingerprint` begins, so that
  // a lookup issued a little later does not wait for memory. A prefetch
  // costs about a dozen instructions and pays only once lookups miss the
  // caches, so callers ask worthPrefetching() first: true from 2^17 entries
  // on, where the keys outgrow a 1 MiB cache.
  bool worthPrefetching() const { return count_ >= kPrefetchFrom; }
  void prefetch(Fingerprint fingerprint) const {
    __builtin_prefetch(keys_ + homeOf(keyOf(fingerprint)));
  }

  // Calls visit(ANode *) for the node of every entry.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (uint32_t slot = 0; slot < capacity_; ++slot) {
      if (keys_[slot] != 0) visit(nodes_[slot]);
    }
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Empties the index and gives it back its first size.
  void clear();

 private:
  static constexpr uint32_t kMinCapacity = 16;
  static constexpr std::size_t kPrefetchFrom = std::size_t{1} << 17;

  static uint32_t keyOf(Fingerprint fingerprint) {
    return std::max(static_cast<uint32_t>(fingerprint >> 32), uint32_t{1});
  }
  uint32_t homeOf(uint32_t key) const { return key >> shift_; }
  uint32_t nextSlot(uint32_t slot) const { return (slot + 1) & (capacity_ - 1); }

  // The slot of the first entry of `key` whose node matches the probe, or
  // the empty slot that ends the walk.
  uint32_t walk(uint32_t key, const ANode &probe) const {
    uint32_t slot = homeOf(key);
    for (; keys_[slot] != 0; slot = nextSlot(slot)) {
      if (keys_[slot] == key && (nodes_[slot] == &probe || nodes_[slot]->equals(probe))) break;
    }
    return slot;
  }
  // The empty slot that ends the walk of `key`: where its next entry goes.
  uint32_t emptySlot(uint32_t key) const {
    uint32_t slot = homeOf(key);
    while (keys_[slot] != 0) slot = nextSlot(slot);
    return slot;
  }
  // Fills `slot`, which emptySlot or a missed walk of `key` returned.
  void place(uint32_t key, uint32_t slot, ANode *node) {
    assert(keys_[slot] == 0);
    if (count_ + 1 > limit_) {
      grow();
      slot = emptySlot(key);
    }
    keys_[slot] = key;
    nodes_[slot] = node;
    ++count_;
  }
  void allocate(uint32_t capacity);
  void release();
  void grow();

  // One region: the keys of all slots, then their nodes.
  std::byte *region_ = nullptr;
  uint32_t *keys_ = nullptr;
  ANode **nodes_ = nullptr;
  uint32_t firstCapacity_;
  uint32_t capacity_ = 0;  // a power of two
  int shift_ = 32;         // 32 minus the bits of a slot number
  std::size_t count_ = 0;
  std::size_t limit_ = 0;  // three quarters of capacity_
};
