#include "model/anode.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <vector>

#include "model/multi_index.h"
#include "tests/test_support.h"

namespace {

// A problem whose sizes live as long as the nodes that point into them.
struct Fixture {
  std::vector<int32_t> sizes;
  int32_t binCount;

  ANode *node(const Assignment &bins, int32_t movedItem = -1, int32_t movedTo = -1) {
    return arenaNode(sizes.data(), binCount, bins, movedItem, movedTo);
  }
};

std::string printed(const ANode &node) {
  CapturedStream out(std::cout);
  node.print();
  return out.text();
}

// Every field of a node, to check that a call leaves it as it was.
std::tuple<const int32_t *, const int32_t *, int32_t, int32_t, int32_t, int32_t, bool, uint8_t,
           ANode *, int32_t, int32_t>
fieldsOf(const ANode &n) {
  return {n.bins,    n.sizes, n.binCount, n.itemCount, n.g,      n.f,
          n.isStart, n.marks, n.parent,   n.movedItem, n.movedTo};
}

TEST(ANodeTest, ConstructionDefaultsAndLayout) {
  Fixture p{{1, 2}, 3};
  ANode *n = p.node({0, 2}, 1, 0);
  EXPECT_EQ(n->itemCount, 2);
  EXPECT_EQ(n->binCount, 3);
  EXPECT_EQ(n->g, 9999);
  EXPECT_EQ(n->f, 0);
  EXPECT_FALSE(n->isStart);
  EXPECT_EQ(n->parent, nullptr);
  EXPECT_EQ(n->movedItem, 1);
  EXPECT_EQ(n->movedTo, 0);
  EXPECT_EQ(n->marks, 0);
  EXPECT_EQ(sizeof(ANode), 56u);
}

TEST(ANodeTest, ReadsApplyTheMovedItem) {
  Fixture p{{5, 5, 5}, 4};
  ANode *plain = p.node({0, 1, 2});
  ANode moved(plain->bins, p.sizes.data(), 3, 4, 1, 3);
  EXPECT_EQ(assignmentOf(*plain), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(assignmentOf(moved), (std::vector<int32_t>{0, 3, 2}));
  EXPECT_EQ(plain->stateHash(), 3u);
  EXPECT_EQ(moved.stateHash(), 5u);
  EXPECT_FALSE(plain->equals(moved));
  EXPECT_EQ(plain->misplacedCount(moved), 1);

  ANode *same = p.node({0, 3, 2});
  EXPECT_TRUE(same->equals(moved));
  EXPECT_TRUE(moved.equals(*same));
  EXPECT_EQ(same->misplacedCount(moved), 0);
  EXPECT_EQ(p.node({3, 3, 3})->misplacedCount(*plain), 3);
}

// equals skips the items that sit where the arrays say; check it against the
// plain comparison of every item through binOf, on pairs that share an array,
// have equal arrays, or differ, with and without moved items (the same one or
// two different ones).
TEST(ANodeTest, EqualsMatchesItemByItemComparison) {
  std::mt19937 rng(56);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<int32_t> sizes(6, 0);
  int equalPairs = 0;
  for (int round = 0; round < 20000; ++round) {
    const int32_t items = pick(1, 6);
    const int32_t bins = pick(2, 3);
    auto randomBins = [&] {
      Assignment a(items);
      for (int32_t &bin : a) bin = pick(0, bins - 1);
      return a;
    };
    Assignment first = randomBins();
    Assignment second = pick(0, 2) == 0 ? randomBins() : first;
    if (pick(0, 3) == 0) second[pick(0, items - 1)] = pick(0, bins - 1);
    const bool shared = pick(0, 2) == 0;
    // A node with a moved item, as successor generation makes them: the item
    // sits in another bin than its array says.
    auto makeNode = [&](Assignment &array) {
      if (pick(0, 2) == 0) return ANode(array.data(), sizes.data(), items, bins, -1, -1);
      const int32_t item = pick(0, items - 1);
      int32_t to = pick(0, bins - 2);
      if (to >= array[item]) ++to;
      return ANode(array.data(), sizes.data(), items, bins, item, to);
    };
    const ANode a = makeNode(first);
    const ANode b = makeNode(shared ? first : second);
    const bool plain = assignmentOf(a) == assignmentOf(b);
    ASSERT_EQ(a.equals(b), plain) << "round " << round;
    ASSERT_EQ(b.equals(a), plain) << "round " << round;
    equalPairs += plain ? 1 : 0;
  }
  EXPECT_GT(equalPairs, 2000);
}

TEST(ANodeTest, CapacityCheckAllowsExactlyFull) {
  struct Case {
    std::vector<int32_t> sizes;
    std::vector<int32_t> bins;
    bool valid;
  };
  const Case cases[] = {
      {{100}, {0}, true},
      {{101}, {0}, false},
      {{60, 40}, {1, 1}, true},
      {{60, 41}, {1, 1}, false},
      {{60, 41}, {0, 1}, true},
      {{0, 0, 0}, {2, 2, 2}, true},
      {{30, 80, 20}, {1, 1, 2}, false},
  };
  for (const Case &c : cases) {
    Fixture p{c.sizes, 3};
    EXPECT_EQ(p.node(c.bins)->isValid(), c.valid) << "bins " << ::testing::PrintToString(c.bins);
  }
  // The move decides: item 1 moved into bin 0 overflows it.
  Fixture p{{60, 41}, 2};
  EXPECT_FALSE(p.node({0, 1}, 1, 0)->isValid());
}

TEST(ANodeTest, CapacityCheckHandlesGrowingBinCounts) {
  // The scratch loads must follow the largest bin count seen so far.
  Fixture small{{10}, 1};
  EXPECT_TRUE(small.node({0})->isValid());
  Fixture large{{90, 20}, 50};
  EXPECT_TRUE(large.node({49, 48})->isValid());
  EXPECT_FALSE(large.node({49, 49})->isValid());
}

TEST(ANodeTest, PrintWritesOneLine) {
  Fixture p{{1, 1, 1}, 12};
  EXPECT_EQ(printed(*p.node({0, 1, 2})), "node: 0 ,1 ,2 ,\n");
  EXPECT_EQ(printed(*p.node({0, 1, 2}, 2, 11)), "node: 0 ,1 ,11 ,\n");
}

// Three items of sizes 30, 80 and 20 in three bins, at bins 0, 1, 2, with
// the goal at bins 0, 1, 0.
class WorkedExample : public ::testing::Test {
 protected:
  Fixture p{{30, 80, 20}, 3};
  ANode *start = p.node({0, 1, 2});
  ANode *goal = p.node({0, 1, 0});
  MultiIndex registry;
};

TEST_F(WorkedExample, SuccessorsInOrderWithCosts) {
  const std::vector<int32_t> before(start->bins, start->bins + 3);
  const auto fields = fieldsOf(*start);

  Successors next = start->successors(*goal, registry);
  ASSERT_EQ(next.nodes.size(), 4u);
  std::vector<std::vector<int32_t>> got;
  for (ANode *n : next.nodes) got.push_back(assignmentOf(*n));
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{0, 1, 1}, {0, 1, 0}, {0, 2, 2}, {2, 1, 2}}));
  EXPECT_EQ(next.costs, (std::vector<int32_t>{1, 1, 2, 2}));

  // New nodes share one fresh copy of the start's assignment and record
  // their own move in it.
  const int32_t *childBins = next.nodes[0]->bins;
  EXPECT_NE(childBins, start->bins);
  EXPECT_EQ(std::vector<int32_t>(childBins, childBins + 3), before);
  for (ANode *n : next.nodes) {
    EXPECT_EQ(n->bins, childBins);
    EXPECT_EQ(n->sizes, start->sizes);
    EXPECT_EQ(n->g, 9999);
    EXPECT_EQ(n->parent, nullptr);
  }
  EXPECT_EQ(next.nodes[0]->movedItem, 2);
  EXPECT_EQ(next.nodes[0]->movedTo, 1);

  // The registry holds the four nodes, each under its own hash.
  EXPECT_EQ(registry.size(), 4u);
  for (ANode *n : next.nodes) {
    EXPECT_EQ(registry.findEqual(*n), n);
  }

  EXPECT_EQ(std::vector<int32_t>(start->bins, start->bins + 3), before);
  EXPECT_EQ(fieldsOf(*start), fields);
}

TEST_F(WorkedExample, SecondCallReturnsTheSameNodes) {
  Successors first = start->successors(*goal, registry);
  Successors second = start->successors(*goal, registry);
  EXPECT_EQ(second.nodes, first.nodes);
  EXPECT_EQ(second.costs, first.costs);
  EXPECT_EQ(registry.size(), 4u);
}

TEST_F(WorkedExample, ChildSuccessorsIncludeTheParentAssignment) {
  // Expanding (0, 1, 0), which reads item 2 from its move, restores its
  // shared array even though siblings read it during the call.
  Successors first = start->successors(*goal, registry);
  ANode *child = first.nodes[1];
  const std::vector<int32_t> shared(child->bins, child->bins + 3);
  const auto fields = fieldsOf(*child);

  Successors next = child->successors(*goal, registry);
  std::vector<std::vector<int32_t>> got;
  for (ANode *n : next.nodes) got.push_back(assignmentOf(*n));
  // Moving item 2 back to bin 2 gives the start's assignment: a node of its
  // own, since the start is not registered. (0, 1, 1) is found again.
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{0, 1, 2}, {0, 1, 1}, {0, 2, 0}, {2, 1, 0}}));
  EXPECT_EQ(next.costs, (std::vector<int32_t>{2, 2, 2, 2}));
  EXPECT_NE(next.nodes[0], start);
  EXPECT_EQ(next.nodes[1], first.nodes[0]);
  EXPECT_EQ(std::vector<int32_t>(child->bins, child->bins + 3), shared);
  EXPECT_EQ(fieldsOf(*child), fields);
}

// All assignments one valid move away, in generation order reversed, with
// their costs: the successor list computed without any sharing tricks.
std::vector<std::pair<std::vector<int32_t>, int32_t>> plainSuccessors(
    const std::vector<int32_t> &bins, const std::vector<int32_t> &goal,
    const std::vector<int32_t> &sizes, int32_t binCount) {
  std::vector<std::pair<std::vector<int32_t>, int32_t>> out;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    for (int32_t b = 0; b < binCount; ++b) {
      if (b == bins[i]) continue;
      std::vector<int32_t> next = bins;
      next[i] = b;
      std::vector<int32_t> loads(binCount, 0);
      bool valid = true;
      for (std::size_t k = 0; k < next.size(); ++k) valid &= (loads[next[k]] += sizes[k]) <= 100;
      if (valid) out.insert(out.begin(), {next, goal[i] == bins[i] ? 2 : 1});
    }
  }
  return out;
}

TEST(ANodeSuccessorsTest, RandomWalksMatchPlainGeneration) {
  // Expands random chains of nodes, so that moved items, shared arrays and
  // registry hits from earlier calls all come into play.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 200; ++round) {
    const int32_t items = 1 + rng() % 5;
    const int32_t bins = 2 + rng() % 3;
    Fixture p{{}, bins};
    std::vector<int32_t> startBins(items), goalBins(items);
    for (int32_t i = 0; i < items; ++i) {
      p.sizes.push_back(rng() % 70);
      startBins[i] = rng() % bins;
      goalBins[i] = rng() % bins;
    }
    ANode *node = p.node(startBins);
    if (!node->isValid()) continue;
    ANode *goal = p.node(goalBins);
    MultiIndex registry;
    std::map<std::vector<int32_t>, ANode *> seen;  // one node per assignment

    for (int step = 0; step < 8; ++step) {
      const std::vector<int32_t> shared(node->bins, node->bins + items);
      const auto fields = fieldsOf(*node);
      const auto expected = plainSuccessors(assignmentOf(*node), goalBins, p.sizes, bins);

      Successors next = node->successors(*goal, registry);
      ASSERT_EQ(next.nodes.size(), expected.size());
      ASSERT_EQ(next.costs.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k) {
        ANode *n = next.nodes[k];
        EXPECT_EQ(assignmentOf(*n), expected[k].first);
        EXPECT_EQ(next.costs[k], expected[k].second);
        auto [it, inserted] = seen.emplace(assignmentOf(*n), n);
        EXPECT_EQ(it->second, n) << "two nodes for one assignment";
      }
      EXPECT_EQ(registry.size(), seen.size());
      EXPECT_EQ(std::vector<int32_t>(node->bins, node->bins + items), shared);
      EXPECT_EQ(fieldsOf(*node), fields);
      if (next.nodes.empty()) break;
      node = next.nodes[rng() % next.nodes.size()];
    }
  }
}

}  // namespace
