#include "search/priority_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <list>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tests/test_support.h"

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

// One bucket of 3,000 loses most of its values to updates above and below
// it, and takes some back, at its front and at its back; the values left are
// then updated, popped and looked up again through their new places. The
// order stays that of a stable sort throughout.
TEST(PriorityQueueManyUpdatesTest, BucketEmptiedByUpdatesKeepsOrderAndLookups) {
  std::mt19937 rng(77);
  PriorityQueue<int, unsigned> queue;
  ModelQueue model;
  constexpr int kValues = 3000;
  for (int value = 0; value < kValues; ++value) {
    queue.push(value, 10);
    model.push(value, 10);
  }
  std::vector<int> order(kValues);
  for (int value = 0; value < kValues; ++value) order[value] = value;
  std::shuffle(order.begin(), order.end(), rng);
  for (int k = 0; k < kValues; ++k) {
    const int value = order[k];
    // Most values leave bucket 10; some come back, to its front or its back.
    const unsigned priority = k < 2600 ? (rng() % 2 == 0 ? 8u : 12u) : 10u + rng() % 2 * 2;
    queue.update(value, priority);
    model.update(value, priority);
    if (k % 100 == 0 || (k > 1700 && k < 1900)) {
      ASSERT_EQ(contents(queue), model.elements()) << "after update " << k;
    }
  }
  ASSERT_EQ(contents(queue), model.elements());
  while (!model.elements().empty()) {
    ASSERT_EQ(queue.top(), model.elements().front().first);
    if (rng() % 4 == 0) {
      const auto &elements = model.elements();
      const int value = elements[rng() % elements.size()].first;
      const unsigned priority = rng() % 16;
      queue.update(value, priority);
      model.update(value, priority);
    } else {
      queue.pop();
      model.pop();
    }
    ASSERT_EQ(queue.size(), model.elements().size());
    if (model.elements().size() % 97 == 0) {
      ASSERT_EQ(contents(queue), model.elements());
    }
  }
  EXPECT_TRUE(queue.empty());
}

// The plain method the queue replaces: one list in ascending priority. push
// goes before the first greater priority; update re-sorts the whole list with
// list::sort, which is stable.
template <typename Value>
class SortedList {
 public:
  using Element = std::pair<Value, unsigned>;

  void push(Value value, unsigned priority) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [&](const Element &element) { return element.second > priority; });
    elements_.insert(it, {value, priority});
  }
  void update(Value value, unsigned priority) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [&](const Element &element) { return element.first == value; });
    if (it == elements_.end()) return;
    it->second = priority;
    elements_.sort([](const Element &x, const Element &y) { return x.second < y.second; });
  }
  void pop() { elements_.pop_front(); }
  void clear() { elements_.clear(); }
  const std::list<Element> &elements() const { return elements_; }

 private:
  std::list<Element> elements_;
};

template <typename Value>
::testing::AssertionResult sameSequence(const PriorityQueue<Value, unsigned> &queue,
                                        const SortedList<Value> &list) {
  const auto &elements = list.elements();
  if (queue.size() != elements.size()) {
    return ::testing::AssertionFailure()
           << "size " << queue.size() << ", expected " << elements.size();
  }
  if (queue.empty() != elements.empty()) return ::testing::AssertionFailure() << "empty()";
  if (!elements.empty() && queue.top() != elements.front().first) {
    return ::testing::AssertionFailure() << "top() is not the front";
  }
  auto it = queue.begin();
  std::size_t at = 0;
  for (const auto &[value, priority] : elements) {
    if (it == queue.end()) return ::testing::AssertionFailure() << "ends at " << at;
    if (it->value != value || it->priority != priority) {
      return ::testing::AssertionFailure()
             << "element " << at << " has priority " << it->priority << ", expected " << priority
             << (it->value != value ? ", and another value" : "");
    }
    ++it;
    ++at;
  }
  if (it != queue.end()) return ::testing::AssertionFailure() << "runs past " << at;
  return ::testing::AssertionSuccess();
}

// Where priorities are drawn from.
enum class Spread {
  kNarrow,     // 0..5: ties everywhere
  kWide,       // 0..5000: mostly distinct, with long gaps of empty buckets
  kWordEdges,  // next to multiples of 64, up to 64 * 80
};

unsigned drawPriority(Spread spread, std::mt19937 &rng) {
  switch (spread) {
    case Spread::kNarrow:
      return rng() % 6;
    case Spread::kWide:
      return rng() % 5001;
    case Spread::kWordEdges: {
      const unsigned edge = 64 * static_cast<unsigned>(rng() % 81);
      const unsigned offset = rng() % 3;
      return edge == 0 ? offset : edge - 1 + offset;
    }
  }
  return 0;
}

struct LongCase {
  const char *name;
  Spread spread;
  std::size_t peak;  // the queue fills to this size, then drains
  int cycles;
  bool pointers;  // values are pointers, as in the search, rather than ints
  uint32_t seed;
};

const LongCase kLongCases[] = {
    {"NarrowPriorities", Spread::kNarrow, 400, 3, false, 1},
    {"NarrowPrioritiesLongQueue", Spread::kNarrow, 1500, 1, false, 2},
    {"WidePriorities", Spread::kWide, 400, 3, false, 3},
    {"WidePrioritiesPointerValues", Spread::kWide, 400, 3, true, 4},
    {"WidePrioritiesLongQueue", Spread::kWide, 1500, 1, false, 5},
    {"WordEdgePriorities", Spread::kWordEdges, 400, 3, false, 6},
    // Long enough that updates run far down the queue to find their value.
    {"WidePrioritiesVeryLongQueue", Spread::kWide, 4500, 1, false, 7},
};

void PrintTo(const LongCase &c, std::ostream *os) { *os << c.name; }

// Every value the queue may hold, and which of them are queued.
template <typename Value>
class Values {
 public:
  explicit Values(std::vector<Value> all) : free_(std::move(all)) {}

  Value takeFree(std::mt19937 &rng) {
    const std::size_t at = rng() % free_.size();
    const Value value = free_[at];
    free_[at] = free_.back();
    free_.pop_back();
    index_[value] = queued_.size();
    queued_.push_back(value);
    return value;
  }
  void release(Value value) {
    const std::size_t at = index_.at(value);
    index_[queued_.back()] = at;
    queued_[at] = queued_.back();
    queued_.pop_back();
    index_.erase(value);
    free_.push_back(value);
  }
  void releaseAll() {
    for (const Value value : queued_) free_.push_back(value);
    queued_.clear();
    index_.clear();
  }
  Value anyQueued(std::mt19937 &rng) const { return queued_[rng() % queued_.size()]; }

 private:
  std::vector<Value> free_;
  std::vector<Value> queued_;
  std::unordered_map<Value, std::size_t> index_;
};

template <typename Value>
void runAgainstSortedList(const LongCase &c, std::vector<Value> all) {
  std::mt19937 rng(c.seed);
  PriorityQueue<Value, unsigned> queue;
  SortedList<Value> list;
  Values<Value> values(std::move(all));
  // No update before this step, so that the queue builds its value lookup on
  // a queue that already holds elements.
  const long firstUpdate = rng() % 1000;

  auto priorityOf = [&](Value value) {
    for (const auto &[queued, priority] : list.elements()) {
      if (queued == value) return priority;
    }
    return 0u;
  };
  auto anyQueuedPriority = [&] {
    auto it = list.elements().begin();
    std::advance(it, rng() % list.elements().size());
    return it->second;
  };
  // A priority from the spread above (or below) `current`, or its neighbour
  // when a few draws find none.
  auto drawAround = [&](unsigned current, bool higher) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const unsigned priority = drawPriority(c.spread, rng);
      if (higher ? priority > current : priority < current) return priority;
    }
    return higher ? current + 1 : current - 1;
  };

  enum { kPush, kLower, kHigher, kSame, kToAnother, kPop };
  constexpr std::array<unsigned, 6> kFilling = {40, 10, 10, 3, 6, 15};
  constexpr std::array<unsigned, 6> kDraining = {10, 8, 8, 2, 4, 50};
  // Updates re-sort the whole list, so long queues get fewer of them.
  constexpr std::array<unsigned, 6> kFillingLong = {40, 2, 2, 1, 1, 15};
  constexpr std::array<unsigned, 6> kDrainingLong = {10, 2, 2, 1, 1, 50};
  const bool longQueue = c.peak > 2000;
  int cycle = 0;
  bool filling = true;
  bool cleared = false;
  for (long step = 0; cycle < c.cycles; ++step) {
    const std::size_t size = list.elements().size();
    if (filling && size >= c.peak) filling = false;
    if (!filling && size <= c.peak / 20) {
      filling = true;
      ++cycle;
    }
    const auto &weights =
        filling ? (longQueue ? kFillingLong : kFilling) : (longQueue ? kDrainingLong : kDraining);
    std::size_t op = pickWeighted(weights, rng);
    if (size == 0) op = kPush;
    switch (op) {
      case kPush: {
        const Value value = values.takeFree(rng);
        const unsigned priority =
            size != 0 && rng() % 4 == 0 ? anyQueuedPriority() : drawPriority(c.spread, rng);
        queue.push(value, priority);
        list.push(value, priority);
        break;
      }
      case kLower:
      case kHigher:
      case kSame:
      case kToAnother: {
        if (step < firstUpdate) break;
        const Value value = values.anyQueued(rng);
        const unsigned current = priorityOf(value);
        unsigned priority = current;
        if (op == kToAnother) {
          priority = anyQueuedPriority();
        } else if (op == kLower && current > 0) {
          priority = drawAround(current, false);
        } else if (op == kHigher) {
          priority = drawAround(current, true);
        }
        queue.update(value, priority);
        list.update(value, priority);
        break;
      }
      case kPop: {
        const Value value = list.elements().front().first;
        values.release(value);
        queue.pop();
        list.pop();
        break;
      }
    }
    ASSERT_TRUE(sameSequence(queue, list)) << "step " << step;
    if (!cleared && cycle == c.cycles - 1 && filling && list.elements().size() >= c.peak / 2) {
      queue.clear();
      list.clear();
      values.releaseAll();
      cleared = true;
      ASSERT_TRUE(sameSequence(queue, list)) << "after clear";
    }
  }
}

class PriorityQueueLongTest : public ::testing::TestWithParam<LongCase> {};

// Long random sequences against the sorted list, compared front to back after
// every operation.
TEST_P(PriorityQueueLongTest, MatchesStablySortedList) {
  const LongCase &c = GetParam();
  const std::size_t valueCount = 2 * c.peak + 10;
  if (c.pointers) {
    std::vector<int> storage(valueCount);
    std::vector<const int *> all;
    all.reserve(storage.size());
    for (const int &cell : storage) all.push_back(&cell);
    runAgainstSortedList(c, std::move(all));
  } else {
    std::vector<int> all(valueCount);
    for (std::size_t i = 0; i < valueCount; ++i) all[i] = static_cast<int>(i);
    runAgainstSortedList(c, std::move(all));
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, PriorityQueueLongTest, ::testing::ValuesIn(kLongCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A bucket that is pushed and popped in turn, for far longer than it is
// ever long, still hands its values out first in, first out, among buckets
// that come and go around it.
TEST(PriorityQueueFifoTest, PushAndPopInTurnKeepArrivalOrder) {
  std::mt19937 rng(9);
  PriorityQueue<int, unsigned> queue;
  ModelQueue model;
  for (int value = 0; value < 200000; ++value) {
    const unsigned priority = rng() % 16 == 0 ? 4 + rng() % 3 : 5;
    queue.push(value, priority);
    model.push(value, priority);
    if (model.elements().size() > 40 || rng() % 2 == 0) {
      ASSERT_EQ(queue.top(), model.elements().front().first) << "value " << value;
      queue.pop();
      model.pop();
    }
    if (value % 1000 == 0) {
      ASSERT_EQ(contents(queue), model.elements()) << "value " << value;
    }
  }
  ASSERT_EQ(contents(queue), model.elements());
}

// update's caller guarantees that the value is queued; a build with
// assertions stops on one that is not, and one without leaves the queue as
// it was.
TEST(PriorityQueueDeathTest, UpdateOfAValueNotQueuedIsRefused) {
  PriorityQueue<char, unsigned> queue;
  queue.push('a', 5);
  queue.push('b', 7);
  EXPECT_DEBUG_DEATH(queue.update('z', 3), "not queued");
  EXPECT_EQ(render(queue), "a:5 b:7");
}

}  // namespace
