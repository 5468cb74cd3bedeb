#include "search/astar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/anode.h"
#include "tests/test_support.h"

namespace {

constexpr int32_t kCapacity = 100;

struct Instance {
  int32_t binCount;
  std::vector<int32_t> sizes;
  Assignment start;
  Assignment goal;
};

bool withinCapacity(const Instance &p, const Assignment &bins) {
  std::vector<int32_t> loads(p.binCount, 0);
  for (std::size_t i = 0; i < bins.size(); ++i) loads[bins[i]] += p.sizes[i];
  return std::all_of(loads.begin(), loads.end(), [](int32_t load) { return load <= kCapacity; });
}

// Taking an item out of its goal bin costs 2, any other move 1.
int stepCost(const Instance &p, const Assignment &from, std::size_t item) {
  return from[item] == p.goal[item] ? 2 : 1;
}

// An instance in the node arena: its sizes once, its start and goal as
// nodes, and more nodes over the same sizes on request.
struct ArenaInstance {
  explicit ArenaInstance(const Instance &p)
      : binCount(p.binCount), sizes(arenaInts(p.sizes)), start(node(p.start)), goal(node(p.goal)) {}

  ANode *node(const Assignment &bins) const { return arenaNode(sizes, binCount, bins); }

  int32_t binCount;
  const int32_t *sizes;
  ANode *start;
  ANode *goal;
};

// Puts a node into the open list and its index, as a relaxation would.
void openNode(ANode *node, int32_t g, int32_t f) {
  node->g = g;
  node->f = f;
  openList.push(node, static_cast<unsigned>(f));
  addToOpenIndex(node);
}

std::string renderOpenList() {
  std::string text;
  for (const auto &element : openList) {
    if (!text.empty()) text += ' ';
    for (int32_t bin : assignmentOf(*element.value)) text += std::to_string(bin);
    text += ':' + std::to_string(element.priority);
  }
  return text;
}

// Dijkstra over every assignment within capacity reachable from the start.
struct Reference {
  std::optional<int> cost;  // cheapest cost to the goal, if reachable
  std::size_t reachable;    // number of reachable assignments
};

Reference exhaustiveSearch(const Instance &p) {
  // An assignment is encoded as a number in base binCount, item 0 lowest.
  std::vector<uint64_t> weight(p.sizes.size(), 1);
  for (std::size_t i = 1; i < weight.size(); ++i) weight[i] = weight[i - 1] * p.binCount;
  uint64_t startCode = 0;
  for (std::size_t i = 0; i < p.start.size(); ++i) startCode += p.start[i] * weight[i];

  std::unordered_map<uint64_t, int> best{{startCode, 0}};
  using Entry = std::pair<int, uint64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> frontier;
  frontier.push({0, startCode});
  std::optional<int> goalCost;
  while (!frontier.empty()) {
    const auto [cost, code] = frontier.top();
    frontier.pop();
    if (cost > best[code]) continue;  // superseded by a cheaper entry
    Assignment from(p.sizes.size());
    std::vector<int32_t> loads(p.binCount, 0);
    for (std::size_t i = 0; i < from.size(); ++i) {
      from[i] = static_cast<int32_t>(code / weight[i] % p.binCount);
      loads[from[i]] += p.sizes[i];
    }
    if (from == p.goal) goalCost = cost;
    for (std::size_t i = 0; i < from.size(); ++i) {
      for (int32_t b = 0; b < p.binCount; ++b) {
        if (b == from[i] || loads[b] + p.sizes[i] > kCapacity) continue;
        const uint64_t to = code - from[i] * weight[i] + b * weight[i];
        const int next = cost + stepCost(p, from, i);
        auto [it, added] = best.try_emplace(to, next);
        if (!added && it->second <= next) continue;
        it->second = next;
        frontier.push({next, to});
      }
    }
  }
  return {goalCost, best.size()};
}

// Follows parent links from the found node to the start node, checking each
// step, and returns the path's cost in *cost.
void walkPath(const ANode *found, const ANode *start, const Instance &p, std::size_t maxSteps,
              int *cost) {
  *cost = 0;
  ASSERT_EQ(assignmentOf(*found), p.goal);
  const ANode *node = found;
  for (std::size_t steps = 0; !node->isStart; ++steps) {
    ASSERT_LT(steps, maxSteps) << "parent links do not reach the start";
    const ANode *parent = node->parent;
    ASSERT_NE(parent, nullptr);
    const Assignment from = assignmentOf(*parent);
    const Assignment to = assignmentOf(*node);
    ASSERT_TRUE(withinCapacity(p, to));
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < to.size(); ++i) {
      if (from[i] != to[i]) moved.push_back(i);
    }
    ASSERT_EQ(moved.size(), 1u) << "a step must move exactly one item";
    const int step = stepCost(p, from, moved[0]);
    EXPECT_EQ(node->g, parent->g + step);
    *cost += step;
    node = parent;
  }
  EXPECT_EQ(node, start);
  EXPECT_EQ(node->g, 0);
}

struct Progress {
  std::size_t expansions, open, closed;
};

std::string progressLine(const Progress &progress) {
  return "expansion: " + std::to_string(progress.expansions) + " open size " +
         std::to_string(progress.open) + " close size " + std::to_string(progress.closed);
}

// The numbers of a progress line, or none if the line is not exactly one.
std::optional<Progress> parseProgress(const std::string &line) {
  Progress progress{};
  if (std::sscanf(line.c_str(), "expansion: %zu open size %zu close size %zu", &progress.expansions,
                  &progress.open, &progress.closed) != 3 ||
      progressLine(progress) != line) {
    return std::nullopt;
  }
  return progress;
}

// Checks everything a finished search wrote: a progress line after every
// 1000th expansion, then, only when found, "Solution found!" and a progress
// line for the final state.
void checkSearchOutput(const std::string &text, bool found, std::size_t reachable) {
  ASSERT_TRUE(text.empty() || text.back() == '\n');
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);

  const std::size_t expansions = closedSet.size();
  std::size_t next = 0;
  for (std::size_t counter = 1000; counter <= expansions; counter += 1000, ++next) {
    ASSERT_LT(next, lines.size());
    const auto progress = parseProgress(lines[next]);
    ASSERT_TRUE(progress) << lines[next];
    EXPECT_EQ(progress->expansions, counter);
    EXPECT_EQ(progress->closed, counter);
    // Open and closed nodes hold distinct assignments.
    EXPECT_LE(progress->open + progress->closed, reachable);
    // The search goes on after this line unless it was the last expansion.
    if (found || counter < expansions) {
      EXPECT_GE(progress->open, 1u);
    } else {
      EXPECT_EQ(progress->open, 0u);
    }
  }
  if (!found) {
    EXPECT_EQ(lines.size(), next) << text;
    return;
  }
  ASSERT_EQ(lines.size(), next + 2) << text;
  EXPECT_EQ(lines[next], "Solution found!");
  EXPECT_EQ(lines[next + 1], progressLine({expansions, openList.size(), expansions}));
}

class AStarTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSearchState(); }
};

// Sizes 30, 80, 20 in three bins; the goal moves the last item to bin 0.
const Instance kSmall{3, {30, 80, 20}, {0, 1, 2}, {0, 1, 0}};

TEST_F(AStarTest, SmallProblemIsSolvedAfterOneExpansion) {
  const ArenaInstance nodes(kSmall);
  ANode *start = nodes.start;
  ANode *goal = nodes.goal;

  CapturedStream out(std::cout);
  ANode *found = aStar(start, goal);

  EXPECT_EQ(out.text(), "Solution found!\nexpansion: 1 open size 3 close size 1\n");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, goal);
  EXPECT_EQ(assignmentOf(*found), kSmall.goal);
  EXPECT_EQ(found->parent, start);
  EXPECT_EQ(found->g, 1);
  EXPECT_TRUE(start->isStart);
  EXPECT_FALSE(found->isStart);
}

TEST_F(AStarTest, ExpandQueuesSuccessorsByPriorityThenArrival) {
  const ArenaInstance nodes(kSmall);
  ANode *start = nodes.start;
  ANode *goal = nodes.goal;
  start->isStart = true;
  openNode(start, 0, 0);
  ASSERT_EQ(popBest(), start);
  EXPECT_FALSE(isInOpen(start));

  expand(start, goal);

  // Relaxed in the order 011, 010, 022, 212; the two of priority 12 keep it.
  EXPECT_EQ(renderOpenList(), "010:2 011:6 022:12 212:12");
  const int32_t expectedG[] = {1, 1, 2, 2};
  std::size_t k = 0;
  for (const auto &element : openList) {
    const ANode *node = element.value;
    EXPECT_EQ(node->g, expectedG[k++]);
    EXPECT_EQ(node->f, static_cast<int32_t>(element.priority));
    EXPECT_EQ(node->parent, start);
    EXPECT_FALSE(node->isStart);
    EXPECT_TRUE(isInOpen(node));
  }
  EXPECT_EQ(openIndex.size(), 4u);
  EXPECT_EQ(nodeRegistry.size(), 4u);
}

TEST_F(AStarTest, StartEqualToGoalIsReturnedWithoutExpanding) {
  const ArenaInstance nodes(kSmall);
  ANode *start = nodes.start;
  ANode *goal = nodes.node(kSmall.start);

  CapturedStream out(std::cout);
  ANode *found = aStar(start, goal);

  EXPECT_EQ(out.text(), "Solution found!\nexpansion: 0 open size 0 close size 0\n");
  EXPECT_EQ(found, start);
  EXPECT_EQ(found->g, 0);
  EXPECT_TRUE(nodeRegistry.empty());
}

// Two items of size 0 in two bins, from 00 to 11. Expanding 00 relaxes 01 and
// then 10, both at g 1 and priority 2 * 1 + 4 * 1 = 6.
const Instance kFree{2, {0, 0}, {0, 0}, {1, 1}};

struct RelaxCase {
  int32_t oldG;
  const char *expectedOrder;  // the open list after expanding 00
  bool relaxed;
};

void PrintTo(const RelaxCase &c, std::ostream *os) { *os << "previous g " << c.oldG; }

class AStarRelaxTest : public AStarTest, public ::testing::WithParamInterface<RelaxCase> {};

// 10 waits in the open list at oldG with a priority that matches it; two
// placeholder entries (assignment 11, outside the index) sit at 6 and 10.
// Only a cheaper path relaxes it, which moves it forward to the back of the
// entries of priority 6.
TEST_P(AStarRelaxTest, OpenSuccessorTakesOnlyCheaperPath) {
  const RelaxCase &c = GetParam();
  const ArenaInstance nodes(kFree);
  ANode *start = nodes.start;
  ANode *goal = nodes.goal;
  ANode *placeholder = nodes.node({1, 1});
  ANode *waiting = nodes.node({1, 0});
  start->isStart = true;
  start->g = 0;
  nodeRegistry.insert(waiting);
  waiting->parent = placeholder;

  const int32_t oldF = 2 * c.oldG + 4;
  openList.push(placeholder, 6);
  openList.push(placeholder, 10);
  openNode(waiting, c.oldG, oldF);

  expand(start, goal);

  EXPECT_EQ(renderOpenList(), c.expectedOrder);
  EXPECT_EQ(openList.size(), 4u);
  EXPECT_EQ(openIndex.size(), 2u);  // 10 is indexed once, 01 joined it
  EXPECT_TRUE(isInOpen(waiting));
  if (c.relaxed) {
    EXPECT_EQ(waiting->parent, start);
    EXPECT_EQ(waiting->g, 1);
    EXPECT_EQ(waiting->f, 6);
  } else {
    EXPECT_EQ(waiting->parent, placeholder);
    EXPECT_EQ(waiting->g, c.oldG);
    EXPECT_EQ(waiting->f, oldF);
  }
}

INSTANTIATE_TEST_SUITE_P(PreviousG, AStarRelaxTest,
                         ::testing::Values(RelaxCase{0, "10:4 11:6 01:6 11:10", false},
                                           RelaxCase{1, "11:6 10:6 01:6 11:10", false},
                                           RelaxCase{2, "11:6 01:6 10:6 11:10", true},
                                           RelaxCase{5, "11:6 01:6 10:6 11:10", true}),
                         [](const auto &info) { return std::to_string(info.param.oldG); });

TEST_F(AStarTest, ClosedSuccessorIsNeverRelaxed) {
  const ArenaInstance nodes(kFree);
  ANode *start = nodes.start;
  ANode *goal = nodes.goal;
  ANode *expanded = nodes.node({1, 0});
  start->isStart = true;
  start->g = 0;
  nodeRegistry.insert(expanded);
  expanded->g = 5;
  closedSet.insert(expanded);

  expand(start, goal);

  EXPECT_EQ(renderOpenList(), "01:6");
  EXPECT_EQ(expanded->g, 5);
  EXPECT_EQ(expanded->parent, nullptr);
  EXPECT_FALSE(isInOpen(expanded));
}

TEST_F(AStarTest, SuccessorEqualToStartIsNeverRelaxed) {
  const ArenaInstance nodes(kFree);
  ANode *start = nodes.start;
  ANode *goal = nodes.goal;
  start->isStart = true;
  openNode(start, 0, 0);
  ASSERT_EQ(popBest(), start);
  expand(start, goal);
  closedSet.insert(start);

  ANode *child = popBest();
  ASSERT_EQ(assignmentOf(*child), (Assignment{0, 1}));
  expand(child, goal);

  // Moving item 1 back makes a node of its own that equals the start.
  ANode *copy = nodeRegistry.findEqual(*start);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, start);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->g, 9999);
  EXPECT_FALSE(isInOpen(copy));
  EXPECT_EQ(renderOpenList(), "11:4 10:6");
  EXPECT_EQ(start->parent, nullptr);
  EXPECT_EQ(start->g, 0);
}

// Random small problems against the exhaustive search: a result exactly when
// the goal is reachable, a valid path from it back to the start, at most
// twice the cheapest cost, since the heuristic weighs double.
TEST_F(AStarTest, RandomProblemsMatchExhaustiveSearch) {
  std::mt19937 rng(77);
  int solved = 0, unreachable = 0, trivial = 0;
  for (int problem = 0; problem < 300;) {
    Instance p;
    const std::size_t items = 2 + rng() % 4;
    p.binCount = 2 + static_cast<int32_t>(rng() % 3);
    for (std::size_t i = 0; i < items; ++i) {
      p.sizes.push_back(static_cast<int32_t>(rng() % 81));
      p.start.push_back(static_cast<int32_t>(rng() % p.binCount));
      p.goal.push_back(static_cast<int32_t>(rng() % p.binCount));
    }
    if (rng() % 8 == 0) p.goal = p.start;
    if (!withinCapacity(p, p.start) || !withinCapacity(p, p.goal)) continue;
    SCOPED_TRACE("problem " + std::to_string(problem));
    ++problem;

    const Reference reference = exhaustiveSearch(p);
    const ArenaInstance nodes(p);
    ANode *start = nodes.start;
    ANode *goal = nodes.goal;
    resetSearchState();
    CapturedStream out(std::cout);
    ANode *found = aStar(start, goal);
    const std::string text = out.text();

    ASSERT_EQ(found != nullptr, reference.cost.has_value());
    ASSERT_NO_FATAL_FAILURE(checkSearchOutput(text, found != nullptr, reference.reachable));
    if (found == nullptr) {
      ++unreachable;
      EXPECT_EQ(closedSet.size(), reference.reachable);
      continue;
    }
    trivial += p.goal == p.start;
    solved += p.goal != p.start;
    int cost = 0;
    ASSERT_NO_FATAL_FAILURE(walkPath(found, start, p, reference.reachable, &cost));
    EXPECT_EQ(cost, found->g);
    EXPECT_LE(cost, 2 * *reference.cost);
  }
  // The generator must exercise every kind of outcome.
  EXPECT_GT(solved, 0);
  EXPECT_GT(unreachable, 0);
  EXPECT_GT(trivial, 0);
}

// Six items of size 0 move freely among four bins, which four items of size
// 60 fill so that none of these can ever move; the goal asks for them to
// rotate. Every one of the 4^6 assignments is expanded before the search
// gives up.
TEST_F(AStarTest, UnreachableGoalExpandsEveryReachableAssignment) {
  const Instance p{4,
                   {0, 0, 0, 0, 0, 0, 60, 60, 60, 60},
                   {0, 1, 2, 3, 0, 1, 0, 1, 2, 3},
                   {0, 1, 2, 3, 0, 1, 1, 2, 3, 0}};
  const Reference reference = exhaustiveSearch(p);
  ASSERT_FALSE(reference.cost.has_value());
  ASSERT_EQ(reference.reachable, 4096u);

  const ArenaInstance nodes(p);
  CapturedStream out(std::cout);
  ANode *found = aStar(nodes.start, nodes.goal);
  const std::string text = out.text();

  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(closedSet.size(), reference.reachable);
  EXPECT_TRUE(openList.empty());
  EXPECT_TRUE(openIndex.empty());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  checkSearchOutput(text, false, reference.reachable);
}

// Items 0 and 1 (size 60) must swap bins 0 and 1, which have room 40 each.
// The swap needs room 60 elsewhere: bin 3 is full with item 7, so three of the
// 20s must leave bin 2, their goal bin, which raises h before it falls. Four
// items of size 0 meanwhile offer many cheaper-looking assignments, so the
// goal is popped only after more than 1000 expansions.
TEST_F(AStarTest, LongSearchReportsProgressBeforeAndAfterSolution) {
  const Instance p{4,
                   {60, 60, 20, 20, 20, 20, 20, 100, 0, 0, 0, 0},
                   {0, 1, 2, 2, 2, 2, 2, 3, 0, 1, 2, 3},
                   {1, 0, 2, 2, 2, 2, 2, 3, 0, 1, 2, 3}};
  const Reference reference = exhaustiveSearch(p);
  ASSERT_TRUE(reference.cost.has_value());

  const ArenaInstance nodes(p);
  ANode *start = nodes.start;
  CapturedStream out(std::cout);
  ANode *found = aStar(start, nodes.goal);
  const std::string text = out.text();

  ASSERT_NE(found, nullptr);
  ASSERT_GT(closedSet.size(), 1000u);
  checkSearchOutput(text, true, reference.reachable);
  int cost = 0;
  ASSERT_NO_FATAL_FAILURE(walkPath(found, start, p, reference.reachable, &cost));
  EXPECT_EQ(cost, found->g);
  EXPECT_LE(cost, 2 * *reference.cost);
}

}  // namespace
