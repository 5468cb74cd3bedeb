// The program's search against the plain reference search, on random
// problems from a few items in two bins up to 60 items in 100 bins: the same
// printed bytes, the same relaxations one expansion at a time, and the same
// container sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "model/anode.h"
#include "model/fingerprint.h"
#include "search/astar.h"
#include "tests/reference_search.h"
#include "tests/test_support.h"

namespace {

struct Shape {
  const char *name;
  int problems;
  int minItems, maxItems;
  int minBins, maxBins;
  int maxRelocations;  // 0: the goal is any assignment within capacity
  // A search whose registry passes this many nodes is not compared: the
  // reference, with its colliding keys and linear open list, would take too
  // long. The fewer the items and bins, the more the keys collide.
  std::size_t registryBudget;
};

// Few bins make unreachable goals and searches that run the space dry; many
// items in few bins fill them up, so that most moves do not fit and the search
// needs long detours; more items and bins make wide searches. More than 64
// bins take two words of the sets of bins an item fits into.
const Shape kShapes[] = {
    {"Tiny", 150, 3, 8, 2, 4, 6, 2000},      {"Scrambled", 60, 4, 9, 2, 4, 0, 5000},
    {"Small", 100, 10, 30, 3, 8, 12, 12000}, {"Crowded", 60, 8, 14, 3, 4, 0, 15000},
    {"Mid", 24, 40, 60, 8, 12, 20, 12000},   {"ManyBins", 12, 20, 30, 65, 100, 20, 60000},
};

void PrintTo(const Shape &shape, std::ostream *os) { *os << shape.name; }

// Drawn by the program's own rules, scaled: start bins from all bins but the
// last (or from all of them), start loads below 100, and a goal some
// relocations away that keeps every load at most 100.
struct Drawn {
  int32_t binCount;
  std::vector<int32_t> sizes;
  Assignment start;
  Assignment goal;
};

Drawn draw(std::mt19937 &rng, const Shape &shape) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Drawn p;
  const int items = pick(shape.minItems, shape.maxItems);
  p.binCount = pick(shape.minBins, shape.maxBins);
  const int startBins = pick(0, 1) == 0 ? p.binCount - 1 : p.binCount;
  std::vector<int32_t> loads(p.binCount, 0);
  for (int j = 0; j < items; ++j) {
    const int bin = pick(0, startBins - 1);
    int size = pick(0, 69);
    while (loads[bin] + size >= 100) size = pick(0, 49);
    p.start.push_back(bin);
    p.sizes.push_back(size);
    loads[bin] += size;
  }
  p.goal = p.start;
  if (shape.maxRelocations == 0) {
    // Any assignment within capacity: far from the start, and often out of
    // reach, so that the search runs through every reachable assignment.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::vector<int32_t> goalLoads(p.binCount, 0);
      bool fits = true;
      for (int j = 0; j < items && fits; ++j) {
        p.goal[j] = pick(0, p.binCount - 1);
        goalLoads[p.goal[j]] += p.sizes[j];
        fits = goalLoads[p.goal[j]] <= 100;
      }
      if (fits) return p;
    }
    p.goal = p.start;
    return p;
  }
  const int relocations = pick(0, shape.maxRelocations);
  for (int r = 0; r < relocations; ++r) {
    int item = 0;
    int bin = 0;
    // With few bins, all of them nearly full, no relocation may fit.
    int tries = 0;
    do {
      item = pick(0, items - 1);
      bin = pick(0, p.binCount - 1);
    } while (loads[bin] + p.sizes[item] > 100 && ++tries < 1000);
    if (tries == 1000) break;
    loads[bin] += p.sizes[item];
    loads[p.goal[item]] -= p.sizes[item];
    p.goal[item] = bin;
  }
  return p;
}

// The same problem as nodes, twice over: each search marks and relaxes its
// own start node, and both read the one goal.
struct Nodes {
  explicit Nodes(const Drawn &p)
      : sizes(arenaInts(p.sizes)),
        start(arenaNode(sizes, p.binCount, p.start)),
        referenceStart(arenaNode(sizes, p.binCount, p.start)),
        goal(arenaNode(sizes, p.binCount, p.goal)) {}
  const int32_t *sizes;
  ANode *start;
  ANode *referenceStart;
  ANode *goal;
};

std::string renderOpen() {
  std::string text;
  for (const auto &element : openList) {
    for (int32_t bin : assignmentOf(*element.value)) text += std::to_string(bin) + ',';
    text += ':' + std::to_string(element.priority) + ' ';
  }
  return text;
}

std::string renderOpen(const ReferenceSearch &search) {
  std::string text;
  for (const auto &[node, priority] : search.openList()) {
    for (int32_t bin : assignmentOf(*node)) text += std::to_string(bin) + ',';
    text += ':' + std::to_string(priority) + ' ';
  }
  return text;
}

bool openHolds(const Nodes &nodes, const Assignment &bins) {
  Assignment copy = bins;
  const ANode probe(copy.data(), nodes.sizes, static_cast<int32_t>(copy.size()),
                    nodes.goal->binCount, -1, -1);
  return isInOpen(&probe);
}

class SearchEquivalenceTest : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override { resetSearchState(); }
  void TearDown() override { resetSearchState(); }

  // Runs the program's report and the reference's on one problem; false when
  // the problem is over the budget and was not compared.
  bool compareWholeRuns(const Drawn &p, std::size_t budget, std::size_t *expansions) {
    const Nodes nodes(p);
    std::string fast;
    {
      CapturedStream out(std::cout);
      EXPECT_EQ(solveAndReport(nodes.start, nodes.goal), 0);
      fast = out.text();
    }
    if (nodeRegistry.size() > budget) return false;
    ReferenceSearch reference;
    std::string plain;
    {
      CapturedStream out(std::cout);
      referenceReport(reference, nodes.referenceStart, nodes.goal);
      plain = out.text();
    }
    EXPECT_EQ(fast, plain);
    EXPECT_EQ(nodeRegistry.size(), reference.registrySize());
    EXPECT_EQ(closedSet.size(), reference.closedSize());
    EXPECT_EQ(openList.size(), reference.openSize());
    EXPECT_EQ(openIndex.size(), reference.openSize());
    EXPECT_EQ(renderOpen(), renderOpen(reference));
    *expansions = closedSet.size();
    return true;
  }

  // Runs both searches in lockstep and compares every expansion: the node
  // popped, each relaxation in order (assignment, g, f, whether the node was
  // already open) and the sizes; the whole open list every few expansions.
  void compareStepByStep(const Drawn &p) {
    const Nodes nodes(p);
    ReferenceSearch reference;
    ANode *start = nodes.start;
    start->g = 0;
    start->f = 0;
    start->isStart = true;
    openList.push(start, 0);
    addToOpenIndex(start);
    reference.queueStart(nodes.referenceStart);

    for (int step = 0; !openList.empty(); ++step) {
      ASSERT_EQ(openList.size(), reference.openSize()) << "step " << step;
      if (step % 16 == 0) {
        ASSERT_EQ(renderOpen(), renderOpen(reference)) << "step " << step;
      }
      ANode *current = popBest();
      ANode *expected = reference.popBest();
      ASSERT_EQ(assignmentOf(*current), assignmentOf(*expected)) << "step " << step;
      ASSERT_EQ(current->g, expected->g);
      ASSERT_EQ(current->f, expected->f);
      if (current->equals(*nodes.goal)) break;

      reference.relaxations.clear();
      reference.expand(expected, nodes.goal);
      for (const auto &relaxation : reference.relaxations) {
        ASSERT_EQ(openHolds(nodes, relaxation.assignment), relaxation.update) << "step " << step;
      }
      expand(current, nodes.goal);

      // After the expansion every successor exists, so listing them again
      // creates nothing; those whose parent is now `current` were relaxed, in
      // list order. Whether each was already open was checked above.
      std::vector<ReferenceSearch::Relaxation> relaxed;
      const Successors next = current->successors(*nodes.goal, nodeRegistry);
      for (ANode *n : next.nodes) {
        if (n->parent == current) relaxed.push_back({assignmentOf(*n), n->g, n->f, false});
      }
      ASSERT_EQ(relaxed.size(), reference.relaxations.size()) << "step " << step;
      for (std::size_t k = 0; k < relaxed.size(); ++k) {
        const auto &expect = reference.relaxations[k];
        ASSERT_EQ(relaxed[k].assignment, expect.assignment)
            << "step " << step << " relaxation " << k;
        ASSERT_EQ(relaxed[k].g, expect.g) << "step " << step << " relaxation " << k;
        ASSERT_EQ(relaxed[k].f, expect.f) << "step " << step << " relaxation " << k;
      }
      ASSERT_EQ(nodeRegistry.size(), reference.registrySize()) << "step " << step;

      closedSet.insert(current);
      reference.close(expected);
      ASSERT_EQ(closedSet.size(), reference.closedSize());
    }
    EXPECT_EQ(openList.size(), reference.openSize());
    EXPECT_EQ(renderOpen(), renderOpen(reference));
  }
};

TEST_P(SearchEquivalenceTest, SameOutputRelaxationsAndSizes) {
  const Shape &shape = GetParam();
  std::mt19937 rng(20261221u + shape.problems);
  int compared = 0;
  int longSearches = 0;  // of 100 expansions or more
  std::size_t longest = 0;
  for (int k = 0; k < shape.problems; ++k) {
    const Drawn p = draw(rng, shape);
    std::size_t expansions = 0;
    resetSearchState();
    if (!compareWholeRuns(p, shape.registryBudget, &expansions)) continue;
    ++compared;
    if (expansions >= 100) ++longSearches;
    longest = std::max(longest, expansions);
    if (HasFailure()) FAIL() << "whole run differs on problem " << k;
    if (k % 3 == 0) {
      resetSearchState();
      compareStepByStep(p);
      if (HasFailure()) FAIL() << "expansions differ on problem " << k;
    }
  }
  // The draws must actually exercise long searches, not just skip them.
  EXPECT_GE(compared, shape.problems * 3 / 4);
  RecordProperty("longest_search_expansions", std::to_string(longest));
  std::cout << shape.name << ": compared " << compared << " of " << shape.problems << " problems, "
            << longSearches << " of 100 expansions or more, the longest " << longest << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SearchEquivalenceTest, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
