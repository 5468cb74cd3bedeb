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
// Priorities are small unsigned integers. Each priority value has a bucket,
// a double-ended run of fixed-size segments holding its values in order, and
// a bitmap of non-empty buckets finds the front, so push, pop and update take
// constant time apart from skipping empty buckets, 64 at a time. update
// leaves a hole where the element stood; a bucket with a segment's worth
// more holes than values is rewritten without them. Memory holds a bucket for every priority up to
// the largest queued. update finds a value's position through a SlotTable, built over the whole
// queue on the first call and kept from then on, so a caller that never updates never pays for it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "search/slot_table.h"

template <typename Value, typename Priority>
class PriorityQueue {
  static_assert(std::is_unsigned_v<Priority>, "priorities index buckets");

  static constexpr uint32_t kNil = UINT32_MAX;
  static constexpr int kSegmentBits = 9;
  static constexpr uint32_t kSegmentSize = 1u << kSegmentBits;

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
    // Values are stored without their priorities; the iterator assembles
    // each element.
    const Element &operator*() const {
      element_ = Element(queue_->valueAt(position_), queue_->priorityAt(position_));
      return element_;
    }
    const Element *operator->() const { return &**this; }
    Iterator &operator++() {
      position_ = queue_->after(position_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator &other) const { return position_ == other.position_; }

   private:
    friend class PriorityQueue;
    Iterator(const PriorityQueue *queue, uint32_t position) : queue_(queue), position_(position) {}
    const PriorityQueue *queue_ = nullptr;
    uint32_t position_ = kNil;
    mutable Element element_{Value(), Priority()};
  };

  PriorityQueue() = default;
  PriorityQueue(const PriorityQueue &) = delete;
  PriorityQueue &operator=(const PriorityQueue &) = delete;

  // Inlined into its caller: the search pushes once per new node.
  [[gnu::always_inline]] void push(Value value, Priority priority) {
    placeBack(value, priority);
    if (located_) [[unlikely]]
      locator_.insert(backOf(priority), value, valueAtFn());
  }

  // The caller guarantees that `value` is queued.
  void update(Value value, Priority priority) {
    if (!located_) locateAll();
    const uint32_t position = locator_.find(value, valueAtFn());
    if (position == kNone) return;
    const Priority old = priorityAt(position);
    if (priority == old) return;
    removeAt(position);
    uint32_t moved;
    if (priority < old) {
      placeBack(value, priority);
      moved = backOf(priority);
    } else {
      moved = placeFront(value, priority);
    }
    // No other value has taken `position` yet: only this value moved.
    locator_.relocate(position, moved, value);
    // Only now may the bucket it left be rewritten, which moves the rest.
    Bucket &left = buckets_[old];
    if (left.holes > left.live + kSegmentSize) compact(left);
  }

  // The front of the sequence; it must not be empty.
  const Value &top() const {
    const Bucket &bucket = buckets_[front_];
    return bucket.headSegment->values[bucket.head];
  }

  void pop() {
    Bucket &bucket = buckets_[front_];
    if (located_) {
      const uint32_t position = positionOf(headIdOf(bucket), bucket.head);
      locator_.erase(position, valueAt(position), valueAtFn());
    }
    --size_;
    if (--bucket.live == 0) {
      emptyBucket(front_);
      front_ = size_ != 0 ? nextNonEmpty(front_) : kNoFront;
      return;
    }
    ++bucket.head;
    skipHoles(bucket);
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  void clear() {
    segments_.clear();
    freeSegments_ = kNil;
    buckets_.clear();
    bucketCount_ = 0;
    nonEmpty_.clear();
    locator_.clear();
    located_ = false;
    size_ = 0;
    front_ = kNoFront;
  }

  Iterator begin() const {
    if (size_ == 0) return end();
    const Bucket &bucket = buckets_[front_];
    return Iterator(this, positionOf(headIdOf(bucket), bucket.head));
  }
  Iterator end() const { return Iterator(this, kNil); }

 private:
  static constexpr uint32_t kNone = SlotTable<Value>::kNone;

  // A segment belongs to one bucket at a time; `holes` marks the positions
  // whose element update moved away.
  struct Segment {
    Value values[kSegmentSize];
    uint64_t holes[kSegmentSize / 64];
    Priority priority;
    uint32_t id;    // its place in segments_
    uint32_t next;  // the next segment of the bucket, or of the free list
  };
  // The bucket's values run from `head` in its first segment to before
  // `tail` in its last one. An empty bucket has no segments, and its tail
  // at kSegmentSize makes the next push add one. Its head is never a hole.
  struct Bucket {
    Segment *headSegment = nullptr;
    Segment *tailSegment = nullptr;
    uint32_t head = kSegmentSize;
    uint32_t tail = kSegmentSize;
    uint32_t live = 0;   // values queued here
    uint32_t holes = 0;  // holes between head and tail
  };

  static uint32_t headIdOf(const Bucket &bucket) {
    return bucket.headSegment != nullptr ? bucket.headSegment->id : kNil;
  }
  static uint32_t tailIdOf(const Bucket &bucket) {
    return bucket.tailSegment != nullptr ? bucket.tailSegment->id : kNil;
  }

  // A position names a segment and an index in it.
  static uint32_t positionOf(uint32_t id, uint32_t index) { return id << kSegmentBits | index; }
  Segment &segment(uint32_t position) const { return *segments_[position >> kSegmentBits]; }
  static uint32_t indexOf(uint32_t position) { return position & (kSegmentSize - 1); }
  const Value &valueAt(uint32_t position) const {
    return segment(position).values[indexOf(position)];
  }
  Priority priorityAt(uint32_t position) const { return segment(position).priority; }
  bool isHole(const Segment &s, uint32_t index) const {
    return (s.holes[index / 64] >> (index % 64) & 1) != 0;
  }
  auto valueAtFn() const {
    return [this](uint32_t position) -> const Value & { return valueAt(position); };
  }

  Bucket &bucketFor(Priority priority) {
    if (priority >= bucketCount_) [[unlikely]] {
      addBuckets(priority);
    }
    return buckets_[priority];
  }
  // Extends the bucket array and the bitmap to cover `priority`.
  void addBuckets(Priority priority) {
    buckets_.resize(static_cast<std::size_t>(priority) + 1);
    bucketCount_ = buckets_.size();
    nonEmpty_.resize(buckets_.size() / 64 + 1, 0);
  }
  void markNonEmpty(Priority priority) {
    nonEmpty_[priority / 64] |= uint64_t{1} << (priority % 64);
  }

  // A segment for `priority`, taken from the free list or made anew.
  uint32_t takeSegment(Priority priority) {
    uint32_t id = freeSegments_;
    if (id != kNil) {
      freeSegments_ = segments_[id]->next;
    } else {
      id = static_cast<uint32_t>(segments_.size());
      segments_.push_back(std::make_unique_for_overwrite<Segment>());
    }
    Segment &s = *segments_[id];
    for (uint64_t &word : s.holes) word = 0;
    s.priority = priority;
    s.id = id;
    s.next = kNil;
    return id;
  }
  void releaseSegment(uint32_t id) {
    segments_[id]->next = freeSegments_;
    freeSegments_ = id;
  }

  void appendSegment(Bucket &bucket) {
    const Priority priority = static_cast<Priority>(&bucket - buckets_.data());
    const uint32_t id = takeSegment(priority);
    Segment *s = segments_[id].get();
    if (bucket.tailSegment == nullptr) {
      bucket.headSegment = s;
      bucket.head = 0;
    } else {
      bucket.tailSegment->next = id;
    }
    bucket.tailSegment = s;
    bucket.tail = 0;
  }
  void prependSegment(Bucket &bucket) {
    const Priority priority = static_cast<Priority>(&bucket - buckets_.data());
    const uint32_t id = takeSegment(priority);
    Segment *s = segments_[id].get();
    if (bucket.headSegment == nullptr) {
      bucket.tailSegment = s;
      bucket.tail = kSegmentSize;
    } else {
      s->next = bucket.headSegment->id;
    }
    bucket.headSegment = s;
    bucket.head = kSegmentSize;
  }

  // Puts `value` behind every element of its priority, leaving the locator
  // to the caller.
  [[gnu::always_inline]] void placeBack(Value value, Priority priority) {
    Bucket &bucket = bucketFor(priority);
    if (bucket.tail == kSegmentSize) [[unlikely]]
      appendSegment(bucket);
    bucket.tailSegment->values[bucket.tail++] = value;
    if (bucket.live++ == 0) markNonEmpty(priority);
    if (priority < front_) front_ = priority;
    ++size_;
  }
  // The position of the last element of a non-empty bucket.
  uint32_t backOf(Priority priority) const {
    const Bucket &bucket = buckets_[priority];
    return positionOf(tailIdOf(bucket), bucket.tail - 1);
  }

  // Puts `value` in front of every element of its priority, leaving the
  // locator to the caller; returns its position.
  uint32_t placeFront(Value value, Priority priority) {
    Bucket &bucket = bucketFor(priority);
    if (bucket.head == 0 || bucket.headSegment == nullptr) prependSegment(bucket);
    --bucket.head;
    Segment &s = *bucket.headSegment;
    s.values[bucket.head] = value;
    // The head may have passed a hole here before.
    s.holes[bucket.head / 64] &= ~(uint64_t{1} << (bucket.head % 64));
    if (bucket.live++ == 0) markNonEmpty(priority);
    if (priority < front_) front_ = priority;
    ++size_;
    return positionOf(headIdOf(bucket), bucket.head);
  }

  // Takes the element at `position` out, leaving a hole. Other elements keep
  // their positions.
  void removeAt(uint32_t position) {
    const Priority priority = priorityAt(position);
    Bucket &bucket = buckets_[priority];
    --size_;
    if (--bucket.live == 0) {
      emptyBucket(priority);
      if (priority == front_) front_ = size_ != 0 ? nextNonEmpty(priority) : kNoFront;
      return;
    }
    Segment &s = segment(position);
    const uint32_t index = indexOf(position);
    s.holes[index / 64] |= uint64_t{1} << (index % 64);
    ++bucket.holes;
    skipHoles(bucket);
  }

  // Moves the head past holes, and past segments it has used up.
  void skipHoles(Bucket &bucket) {
    for (;;) {
      if (bucket.head == kSegmentSize) {
        const uint32_t used = bucket.headSegment->id;
        bucket.headSegment = segments_[bucket.headSegment->next].get();
        bucket.head = 0;
        releaseSegment(used);
      }
      if (bucket.holes == 0 || !isHole(*bucket.headSegment, bucket.head)) return;
      --bucket.holes;
      ++bucket.head;
    }
  }

  // Releases the segments of a bucket with no values left.
  void emptyBucket(Priority priority) {
    Bucket &bucket = buckets_[priority];
    for (uint32_t id = headIdOf(bucket); id != kNil;) {
      const uint32_t next = segments_[id]->next;
      releaseSegment(id);
      if (id == tailIdOf(bucket)) break;
      id = next;
    }
    bucket = Bucket();
    nonEmpty_[priority / 64] &= ~(uint64_t{1} << (priority % 64));
  }

  // Rewrites a bucket's values without holes, in the same order.
  void compact(Bucket &bucket) {
    const Priority priority = static_cast<Priority>(&bucket - buckets_.data());
    std::vector<Value> values;
    values.reserve(bucket.live);
    for (uint32_t at = positionOf(headIdOf(bucket), bucket.head); at != kNil;
         at = nextInBucket(at)) {
      values.push_back(valueAt(at));
      if (located_) locator_.erase(at, values.back(), valueAtFn());
    }
    emptyBucket(priority);
    const Priority front = front_;
    const std::size_t size = size_;
    size_ -= values.size();
    for (const Value &value : values) push(value, priority);
    front_ = front;
    size_ = size;
  }

  // Records every queued element in the locator.
  void locateAll() {
    for (uint32_t at = begin().position_; at != kNil; at = after(at)) {
      locator_.insert(at, valueAt(at), valueAtFn());
    }
    located_ = true;
  }

  // The position after `position` within its bucket, skipping holes, or kNil
  // at the bucket's end.
  uint32_t nextInBucket(uint32_t position) const {
    const Bucket &bucket = buckets_[priorityAt(position)];
    uint32_t id = position >> kSegmentBits;
    uint32_t index = indexOf(position);
    for (;;) {
      if (id == tailIdOf(bucket) && index + 1 == bucket.tail) return kNil;
      if (++index == kSegmentSize) {
        id = segments_[id]->next;
        index = 0;
      }
      if (bucket.holes == 0 || !isHole(*segments_[id], index)) return positionOf(id, index);
    }
  }
  // The position after `position` in the whole sequence, or kNil.
  uint32_t after(uint32_t position) const {
    const uint32_t next = nextInBucket(position);
    if (next != kNil) return next;
    const Priority priority = priorityAt(position);
    if (priority + 1 >= buckets_.size()) return kNil;
    std::size_t word = (priority + 1) / 64;
    uint64_t bits = nonEmpty_[word] & (~uint64_t{0} << ((priority + 1) % 64));
    while (bits == 0) {
      if (++word == nonEmpty_.size()) return kNil;
      bits = nonEmpty_[word];
    }
    const Bucket &bucket = buckets_[word * 64 + std::countr_zero(bits)];
    return positionOf(headIdOf(bucket), bucket.head);
  }

  // The smallest non-empty priority at or above `priority`; one must exist.
  Priority nextNonEmpty(Priority priority) const {
    std::size_t word = priority / 64;
    uint64_t bits = nonEmpty_[word] & (~uint64_t{0} << (priority % 64));
    while (bits == 0) bits = nonEmpty_[++word];
    return static_cast<Priority>(word * 64 + std::countr_zero(bits));
  }

  std::vector<std::unique_ptr<Segment>> segments_;
  uint32_t freeSegments_ = kNil;
  std::vector<Bucket> buckets_;
  std::size_t bucketCount_ = 0;     // buckets_.size()
  std::vector<uint64_t> nonEmpty_;  // bit p set when bucket p is non-empty
  SlotTable<Value> locator_;
  bool located_ = false;  // the locator holds every queued element
  std::size_t size_ = 0;
  // The smallest non-empty priority, or kNoFront when the queue is empty, so
  // that any push lowers it.
  static constexpr Priority kNoFront = std::numeric_limits<Priority>::max();
  Priority front_ = kNoFront;
};
