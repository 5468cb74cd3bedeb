#include "search/priority_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Front-to-back contents as "a:5 b:7".
std::string render(const PriorityQueue<char, unsigned> &queue) {
  std::string text;
  for (const auto &element : queue) {
    if (!text.empty()) text += ' ';
    text += element.value;
    text += ':' + std::to_string(element.priority);
  }
  return text;
}

struct Op {
  enum Kind { kPush, kUpdate, kPop } kind;
  char value = 0;
  unsigned priority = 0;
};

Op push(char value, unsigned priority) { return {Op::kPush, value, priority}; }
Op update(char value, unsigned priority) { return {Op::kUpdate, value, priority}; }
Op pop() { return {Op::kPop}; }

struct OrderCase {
  const char *name;
  std::vector<Op> ops;
  const char *expected;
};

// Ties are where the queue's rules matter: push goes behind every equal
// priority, update re-sorts stably so the element keeps the place its old
// position gives it among its new equals.
const OrderCase kOrderCases[] = {
    {"PushGoesBehindEqualsAndBeforeGreater",
     {push('a', 5), push('b', 7), push('c', 7), push('d', 5), push('e', 3), push('f', 9)},
     "e:3 a:5 d:5 b:7 c:7 f:9"},
    {"UpdateUpToEqualsKeepsEarlierPlace",
     {push('a', 5), push('b', 7), push('c', 7), update('a', 7)},
     "a:7 b:7 c:7"},
    {"UpdateDownToEqualsStaysBehindEarlierOnes",
     {push('a', 5), push('b', 7), push('c', 7), update('c', 5)},
     "a:5 c:5 b:7"},
    {"UpdateBelowEveryoneMovesToFront",
     {push('a', 5), push('b', 5), push('c', 7), update('b', 3)},
     "b:3 a:5 c:7"},
    {"UpdateMovesBackBetweenPriorities",
     {push('a', 5), push('b', 5), push('c', 7), push('d', 9), update('a', 8)},
     "b:5 c:7 a:8 d:9"},
    {"UpdateToSamePriorityLeavesOrder",
     {push('a', 5), push('b', 5), push('c', 5), update('a', 5)},
     "a:5 b:5 c:5"},
    {"PopTakesFrontAndLaterPushesStillTie",
     {push('a', 5), push('b', 5), push('c', 6), pop(), push('d', 5), update('c', 5), pop()},
     "d:5 c:5"},
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class PriorityQueueOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PriorityQueueOrderTest, FrontToBackOrder) {
  PriorityQueue<char, unsigned> queue;
  for (const Op &op : GetParam().ops) {
    switch (op.kind) {
      case Op::kPush:
        queue.push(op.value, op.priority);
        break;
      case Op::kUpdate:
        queue.update(op.value, op.priority);
        break;
      case Op::kPop:
        queue.pop();
        break;
    }
  }
  EXPECT_EQ(render(queue), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ties, PriorityQueueOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain list that follows the same rules, to compare against.
class ModelQueue {
 public:
  void push(int value, unsigned priority) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [&](const auto &element) { return element.second > priority; });
    elements_.insert(it, {value, priority});
  }
  void update(int value, unsigned priority) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [&](const auto &element) { return element.first == value; });
    it->second = priority;
    std::stable_sort(elements_.begin(), elements_.end(),
                     [](const auto &x, const auto &y) { return x.second < y.second; });
  }
  void pop() { elements_.erase(elements_.begin()); }
  void clear() { elements_.clear(); }
  const std::vector<std::pair<int, unsigned>> &elements() const { return elements_; }

 private:
  std::vector<std::pair<int, unsigned>> elements_;
};

std::vector<std::pair<int, unsigned>> contents(const PriorityQueue<int, unsigned> &queue) {
  std::vector<std::pair<int, unsigned>> result;
  for (const auto &element : queue) result.emplace_back(element.value, element.priority);
  return result;
}

TEST(PriorityQueueRandomTest, MatchesModelAfterEveryOperation) {
  std::mt19937 rng(20240611);
  for (int sequence = 0; sequence < 300; ++sequence) {
    SCOPED_TRACE("sequence " + std::to_string(sequence));
    PriorityQueue<int, unsigned> queue;
    ModelQueue model;
    int nextValue = 0;
    for (int step = 0; step < 60; ++step) {
      // Priorities 0..5 make ties the common case.
      const unsigned priority = rng() % 6;
      const unsigned choice = rng() % 20;
      const auto &elements = model.elements();
      if (choice < 9 || elements.empty()) {
        queue.push(nextValue, priority);
        model.push(nextValue, priority);
        ++nextValue;
      } else if (choice < 15) {
        const int value = elements[rng() % elements.size()].first;
        queue.update(value, priority);
        model.update(value, priority);
      } else if (choice < 19) {
        queue.pop();
        model.pop();
      } else {
        queue.clear();
        model.clear();
      }
      ASSERT_EQ(contents(queue), model.elements()) << "after step " << step;
      ASSERT_EQ(queue.size(), model.elements().size());
      ASSERT_EQ(queue.empty(), model.elements().empty());
      if (!queue.empty()) {
        ASSERT_EQ(queue.top(), model.elements().front().first);
      }
    }
  }
}

}  // namespace
