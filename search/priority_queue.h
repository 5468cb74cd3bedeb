// PriorityQueue: the open list, one sequence of elements in ascending
// priority.
//
// push places a new element behind every element of equal priority. update
// gives a queued element a new priority and moves it where a stable sort of
// the sequence by priority would: a lower priority puts it behind the
// elements that already have it (they all stood before it), a higher one in
// front of them (they all stood behind it), an unchanged one leaves it in
// place. top and pop work on the front.
//
// Each priority value has a bucket, a std::deque of its values in order:
// push appends to its priority's bucket and pop takes the front of the lowest
// non-empty one, whose priority is kept. update looks the value up from the
// front, as in a list, and moves it to its new bucket. Memory holds a bucket
// slot for every priority up to the largest queued, so priorities are meant
// to be small.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

template <typename Value, typename Priority>
class PriorityQueue {
  static_assert(std::is_unsigned_v<Priority>, "priorities index buckets");

  // A bucket is made on the first push of its priority. (A deque is held by
  // pointer: moving one allocates, so a vector of them would copy them
  // whenever it grows.)
  using Bucket = std::deque<Value>;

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
      element_ = Element((*queue_->buckets_[bucket_])[index_], static_cast<Priority>(bucket_));
      return element_;
    }
    const Element *operator->() const { return &**this; }
    Iterator &operator++() {
      if (++index_ < queue_->buckets_[bucket_]->size()) return *this;
      bucket_ = queue_->nonEmptyFrom(bucket_ + 1);
      index_ = 0;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator &other) const {
      return bucket_ == other.bucket_ && index_ == other.index_;
    }

   private:
    friend class PriorityQueue;
    Iterator(const PriorityQueue *queue, std::size_t bucket) : queue_(queue), bucket_(bucket) {}
    const PriorityQueue *queue_ = nullptr;
    std::size_t bucket_ = 0;  // the priority
    std::size_t index_ = 0;   // in the bucket
    mutable Element element_{Value(), Priority()};
  };

  PriorityQueue() = default;
  PriorityQueue(const PriorityQueue &) = delete;
  PriorityQueue &operator=(const PriorityQueue &) = delete;

  void push(Value value, Priority priority) {
    bucketFor(priority).push_back(value);
    ++size_;
    if (priority < front_) front_ = priority;
  }

  // `value` must be queued.
  void update(Value value, Priority priority) {
    for (std::size_t p = nonEmptyFrom(front_); p < buckets_.size(); p = nonEmptyFrom(p + 1)) {
      Bucket &bucket = *buckets_[p];
      const auto at = std::find(bucket.begin(), bucket.end(), value);
      if (at == bucket.end()) continue;
      if (p == priority) return;
      bucket.erase(at);
      --size_;
      if (priority < p) {
        push(value, priority);
      } else {
        // Only a raised priority goes in front of its equals, which the
        // search never asks for; the contract of update needs it.
        bucketFor(priority).push_front(value);
        ++size_;
      }
      front_ = empty()
                   ? kNoFront
                   : static_cast<Priority>(nonEmptyFrom(std::min<std::size_t>(front_, priority)));
      return;
    }
    assert(false && "update: the value is not queued");
  }

  // The front of the sequence; the queue must not be empty.
  const Value &top() const {
    assert(!empty());
    return buckets_[front_]->front();
  }

  // Removes the front; the queue must not be empty.
  void pop() {
    assert(!empty());
    Bucket &bucket = *buckets_[front_];
    bucket.pop_front();
    --size_;
    if (bucket.empty()) front_ = empty() ? kNoFront : static_cast<Priority>(nonEmptyFrom(front_));
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  void clear() {
    buckets_.clear();
    size_ = 0;
    front_ = kNoFront;
  }

  Iterator begin() const { return Iterator(this, empty() ? buckets_.size() : front_); }
  Iterator end() const { return Iterator(this, buckets_.size()); }

 private:
  // The front of an empty queue: above every priority, so any push lowers it.
  static constexpr Priority kNoFront = std::numeric_limits<Priority>::max();

  Bucket &bucketFor(Priority priority) {
    if (priority >= buckets_.size()) buckets_.resize(static_cast<std::size_t>(priority) + 1);
    std::unique_ptr<Bucket> &bucket = buckets_[priority];
    if (bucket == nullptr) bucket = std::make_unique<Bucket>();
    return *bucket;
  }

  // The first non-empty bucket from `priority` on, or buckets_.size().
  std::size_t nonEmptyFrom(std::size_t priority) const {
    while (priority < buckets_.size() &&
           (buckets_[priority] == nullptr || buckets_[priority]->empty())) {
      ++priority;
    }
    return priority;
  }

  std::vector<std::unique_ptr<Bucket>> buckets_;
  std::size_t size_ = 0;
  Priority front_ = kNoFront;  // the lowest non-empty bucket
};
