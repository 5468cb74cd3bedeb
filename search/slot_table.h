// SlotTable: finds the numbered slot in which a container keeps a value.
//
// A hash table of slot numbers, for a container that stores each value once
// in a slot of its own. The table keeps only the numbers; whenever it needs a
// slot's value it asks the container through `valueOf(slot)`. Lookups, inserts
// and erases take constant expected time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

template <typename Value, typename Hash = std::hash<Value>>
class SlotTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The slot holding `value`, or kNone.
  template <typename ValueOf>
  uint32_t find(const Value &value, ValueOf valueOf) const {
    if (capacity_ == 0) return kNone;
    for (uint32_t at = homeOf(value); cells_[at] != 0; at = next(at)) {
      if (valueOf(cells_[at] - 1) == value) return cells_[at] - 1;
    }
    return kNone;
  }

  // Records that `slot` holds `value`, which must not be recorded yet.
  template <typename ValueOf>
  void insert(uint32_t slot, const Value &value, ValueOf valueOf) {
    // Keep the load at most 4/5.
    if (5 * (static_cast<uint64_t>(count_) + 1) > 4 * static_cast<uint64_t>(capacity_)) {
      grow(valueOf);
    }
    place(slot, value);
  }

  // Records that `value`, recorded as held by `from`, is now held by `to`.
  void relocate(uint32_t from, uint32_t to, const Value &value) {
    if (capacity_ == 0) return;
    for (uint32_t at = homeOf(value); cells_[at] != 0; at = next(at)) {
      if (cells_[at] == from + 1) {
        cells_[at] = to + 1;
        return;
      }
    }
  }

  // Forgets that `slot` holds `value`, if it was recorded.
  template <typename ValueOf>
  void erase(uint32_t slot, const Value &value, ValueOf valueOf) {
    if (capacity_ == 0) return;
    uint32_t hole = homeOf(value);
    while (cells_[hole] != 0 && cells_[hole] != slot + 1) hole = next(hole);
    if (cells_[hole] == 0) return;
    // Backward shift: pull later cells of the run into the hole when their
    // home allows it, so no tombstones are needed.
    for (uint32_t at = next(hole); cells_[at] != 0; at = next(at)) {
      const uint32_t home = homeOf(valueOf(cells_[at] - 1));
      const bool homeInGap = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
      if (homeInGap) continue;
      cells_[hole] = cells_[at];
      hole = at;
    }
    cells_[hole] = 0;
    --count_;
  }

  void clear() {
    cells_.reset();
    capacity_ = 0;
    count_ = 0;
  }

 private:
  uint32_t homeOf(const Value &value) const {
    // Pointers and other structured values hash to themselves; mix the bits
    // so that every bit of the value moves the home (MurmurHash3's fmix64).
    uint64_t mixed = static_cast<uint64_t>(Hash{}(value));
    mixed = (mixed ^ (mixed >> 33)) * 0xff51afd7ed558ccdULL;
    mixed = (mixed ^ (mixed >> 33)) * 0xc4ceb9fe1a85ec53ULL;
    mixed ^= mixed >> 33;
    return static_cast<uint32_t>(((mixed >> 32) * capacity_) >> 32);
  }
  uint32_t next(uint32_t at) const { return at + 1 == capacity_ ? 0 : at + 1; }

  void place(uint32_t slot, const Value &value) {
    uint32_t at = homeOf(value);
    while (cells_[at] != 0) at = next(at);
    cells_[at] = slot + 1;
    ++count_;
  }

  template <typename ValueOf>
  void grow(ValueOf valueOf) {
    const uint32_t oldCapacity = capacity_;
    std::unique_ptr<uint32_t[]> old = std::move(cells_);
    capacity_ = oldCapacity == 0 ? 16 : 2 * oldCapacity;
    cells_ = std::make_unique<uint32_t[]>(capacity_);  // zeroed: all empty
    count_ = 0;
    for (uint32_t at = 0; at < oldCapacity; ++at) {
      if (old[at] != 0) place(old[at] - 1, valueOf(old[at] - 1));
    }
  }

  std::unique_ptr<uint32_t[]> cells_;  // slot number + 1, or 0 when empty
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};
