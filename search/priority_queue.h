// PriorityQueue: the open list, a doubly linked list sorted by priority.
//
// Elements are kept in ascending priority. push places a new element behind
// every element of equal priority. update gives an element a new priority and
// restores the order with a stable sort, so among the elements of its new
// priority the updated element keeps the place its old position gives it.
// top and pop work on the front. A value is queued at most once at a time
// (the search checks membership before it pushes).
#pragma once

#include <cstddef>
#include <list>

template <typename Value, typename Priority>
class PriorityQueue {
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

  void push(Value value, Priority priority) {
    auto it = elements_.begin();
    while (it != elements_.end() && !(priority < it->priority)) ++it;
    elements_.emplace(it, value, priority);
  }

  // The caller guarantees that `value` is queued.
  void update(Value value, Priority priority) {
    for (Element &element : elements_) {
      if (element == Element(value)) {
        element.priority = priority;
        break;
      }
    }
    elements_.sort();  // a stable merge sort
  }

  // The front of the list; it must not be empty.
  const Value &top() const { return elements_.front().value; }
  void pop() { elements_.pop_front(); }

  bool empty() const { return elements_.empty(); }
  std::size_t size() const { return elements_.size(); }
  void clear() { elements_.clear(); }

  // Front-to-back traversal, for inspection.
  auto begin() const { return elements_.begin(); }
  auto end() const { return elements_.end(); }

 private:
  std::list<Element> elements_;
};
