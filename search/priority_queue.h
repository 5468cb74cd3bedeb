// PriorityQueue: the open list, one sequence of elements in ascending
// priority.
//
// push places a new element behind every element of equal priority. update
// gives an element a new priority and moves it where a stable sort of the
// sequence by priority would: a lower priority puts it behind the elements
// that already have it (they all stood before it), a higher one in front of
// them (they all stood behind it), an unchanged one leaves it in place. top
// and pop work on the front. A value is queued at most once at a time (the
// search checks membership before it pushes); update of a value that is not
// queued changes nothing.
//
// Priorities are small unsigned integers. The sequence is stored as one
// doubly linked list per priority value (a bucket), and a bitmap of non-empty
// buckets finds the front, so push, pop and update take constant time apart
// from skipping empty buckets, 64 at a time. Memory holds a bucket for every
// priority up to the largest queued. update finds a value's element through a
// SlotTable, built over the whole queue on the first call and kept from then
// on, so a caller that never updates never pays for it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "search/slot_table.h"

template <typename Value, typename Priority>
class PriorityQueue {
  static_assert(std::is_unsigned_v<Priority>, "priorities index buckets");

  static constexpr uint32_t kNil = UINT32_MAX;

 public:
  struct Element {
    Value value;
    Priority priority;

    Element(Value value, Priority priority) : value(value), priority(priority) {}
    // A search key: only the value takes part in equality.
    explicit Element(Value value) : value(value), priority() {}

    bool operator==(const Element &other) const { return value == other.value; }
    bool operator<(const Element &other) const { return priority < other.priority; }
  };

  // Front-to-back traversal, for inspection.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    using pointer = const Element *;
    using reference = const Element &;

    Iterator() = default;
    // Elements are stored field by field; the iterator assembles each one.
    const Element &operator*() const {
      element_ = Element(queue_->value(slot_), queue_->priority(slot_));
      return element_;
    }
    const Element *operator->() const { return &**this; }
    Iterator &operator++() {
      const uint32_t next = queue_->next(slot_);
      slot_ = next != kNil ? next : queue_->firstAfter(queue_->priority(slot_));
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator &other) const { return slot_ == other.slot_; }

   private:
    friend class PriorityQueue;
    Iterator(const PriorityQueue *queue, uint32_t slot) : queue_(queue), slot_(slot) {}
    const PriorityQueue *queue_ = nullptr;
    uint32_t slot_ = kNil;
    mutable Element element_{Value(), Priority()};
  };

  // Inlined into its caller: the search pushes once per new node, and the
  // call itself was a measurable part of a run.
  [[gnu::always_inline]] void push(Value value, Priority priority) {
    const uint32_t slot = allocate();
    this->value(slot) = value;
    this->priority(slot) = priority;
    if (size_ == 0 || priority < front_) front_ = priority;
    linkBack(slot, priority);
    if (located_) [[unlikely]] {
      locator_.insert(slot, value, valueOf());
    }
    ++size_;
  }

  // The caller guarantees that `value` is queued.
  void update(Value value, Priority priority) {
    if (!located_) locateAll();
    const uint32_t slot = locator_.find(value, valueOf());
    if (slot == kNone) return;
    const Priority old = this->priority(slot);
    if (priority == old) return;
    unlink(slot);
    this->priority(slot) = priority;
    if (priority < old) {
      linkBack(slot, priority);
    } else {
      linkFront(slot, priority);
    }
    if (priority < front_) {
      front_ = priority;
    } else if (old == front_ && buckets_[old].head == kNil) {
      front_ = nextNonEmpty(old);
    }
  }

  // The front of the sequence; it must not be empty.
  const Value &top() const { return value(buckets_[front_].head); }

  void pop() {
    const uint32_t slot = buckets_[front_].head;
    if (located_) locator_.erase(slot, value(slot), valueOf());
    unlink(slot);
    release(slot);
    --size_;
    if (size_ != 0 && buckets_[front_].head == kNil) front_ = nextNonEmpty(front_);
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  void clear() {
    chunks_.clear();
    buckets_.clear();
    nonEmpty_.clear();
    locator_.clear();
    located_ = false;
    used_ = 0;
    free_ = kNil;
    size_ = 0;
  }

  Iterator begin() const { return Iterator(this, size_ == 0 ? kNil : buckets_[front_].head); }
  Iterator end() const { return Iterator(this, kNil); }

 private:
  static constexpr uint32_t kNone = SlotTable<Value>::kNone;
  static constexpr int kChunkBits = 12;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;

  // Slots live in fixed-size chunks, so growing never copies them; a chunk
  // keeps each field in an array of its own, so a slot takes no padding.
  struct Chunk {
    Value values[kChunkSize];
    Priority priorities[kChunkSize];
    uint32_t prevs[kChunkSize];
    uint32_t nexts[kChunkSize];  // also links free slots
  };
  struct Bucket {
    uint32_t head = kNil;
    uint32_t tail = kNil;
  };

  Chunk &chunk(uint32_t slot) const { return *chunks_[slot >> kChunkBits]; }
  static uint32_t offset(uint32_t slot) { return slot & (kChunkSize - 1); }
  Value &value(uint32_t slot) const { return chunk(slot).values[offset(slot)]; }
  Priority &priority(uint32_t slot) const { return chunk(slot).priorities[offset(slot)]; }
  uint32_t &prev(uint32_t slot) const { return chunk(slot).prevs[offset(slot)]; }
  uint32_t &next(uint32_t slot) const { return chunk(slot).nexts[offset(slot)]; }
  auto valueOf() const {
    return [this](uint32_t slot) -> const Value & { return value(slot); };
  }

  // Records every queued element in the locator.
  void locateAll() {
    for (std::size_t word = 0; word < nonEmpty_.size(); ++word) {
      for (uint64_t bits = nonEmpty_[word]; bits != 0; bits &= bits - 1) {
        const std::size_t priority = word * 64 + std::countr_zero(bits);
        for (uint32_t slot = buckets_[priority].head; slot != kNil; slot = next(slot)) {
          locator_.insert(slot, value(slot), valueOf());
        }
      }
    }
    located_ = true;
  }

  // A free slot: a released one, or the next one never used.
  uint32_t allocate() {
    if (free_ != kNil) {
      const uint32_t slot = free_;
      free_ = next(slot);
      return slot;
    }
    if (used_ == chunks_.size() * kChunkSize) {
      chunks_.push_back(std::make_unique_for_overwrite<Chunk>());
    }
    return used_++;
  }
  void release(uint32_t slot) {
    next(slot) = free_;
    free_ = slot;
  }

  Bucket &bucketFor(Priority priority) {
    if (priority >= buckets_.size()) [[unlikely]] {
      addBuckets(priority);
    }
    return buckets_[priority];
  }
  // Extends the bucket array and the bitmap to cover `priority`.
  void addBuckets(Priority priority) {
    buckets_.resize(static_cast<std::size_t>(priority) + 1);
    nonEmpty_.resize(buckets_.size() / 64 + 1, 0);
  }
  void linkBack(uint32_t slot, Priority priority) {
    Bucket &bucket = bucketFor(priority);
    prev(slot) = bucket.tail;
    next(slot) = kNil;
    if (bucket.tail != kNil) {
      next(bucket.tail) = slot;
    } else {
      bucket.head = slot;
      nonEmpty_[priority / 64] |= uint64_t{1} << (priority % 64);
    }
    bucket.tail = slot;
  }
  void linkFront(uint32_t slot, Priority priority) {
    Bucket &bucket = bucketFor(priority);
    prev(slot) = kNil;
    next(slot) = bucket.head;
    if (bucket.head != kNil) {
      prev(bucket.head) = slot;
    } else {
      bucket.tail = slot;
      nonEmpty_[priority / 64] |= uint64_t{1} << (priority % 64);
    }
    bucket.head = slot;
  }
  void unlink(uint32_t slot) {
    const Priority p = priority(slot);
    const uint32_t before = prev(slot);
    const uint32_t after = next(slot);
    Bucket &bucket = buckets_[p];
    if (before != kNil) {
      next(before) = after;
    } else {
      bucket.head = after;
    }
    if (after != kNil) {
      prev(after) = before;
    } else {
      bucket.tail = before;
    }
    if (bucket.head == kNil) nonEmpty_[p / 64] &= ~(uint64_t{1} << (p % 64));
  }

  // The smallest non-empty priority at or above `priority`; one must exist.
  Priority nextNonEmpty(Priority priority) const {
    std::size_t word = priority / 64;
    uint64_t bits = nonEmpty_[word] & (~uint64_t{0} << (priority % 64));
    while (bits == 0) bits = nonEmpty_[++word];
    return static_cast<Priority>(word * 64 + std::countr_zero(bits));
  }
  // The head of the first non-empty bucket above `priority`, or kNil.
  uint32_t firstAfter(Priority priority) const {
    for (std::size_t word = priority / 64; word < nonEmpty_.size(); ++word) {
      uint64_t bits = nonEmpty_[word];
      if (word == priority / 64)
        bits &= priority % 64 == 63 ? 0 : ~uint64_t{0} << (priority % 64 + 1);
      if (bits != 0) return buckets_[word * 64 + std::countr_zero(bits)].head;
    }
    return kNil;
  }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Bucket> buckets_;
  std::vector<uint64_t> nonEmpty_;  // bit p set when bucket p is non-empty
  SlotTable<Value> locator_;
  bool located_ = false;  // the locator holds every queued element
  uint32_t used_ = 0;     // slots ever taken from the chunks
  uint32_t free_ = kNil;  // first released slot
  std::size_t size_ = 0;
  Priority front_ = 0;  // smallest non-empty priority, when not empty
};
