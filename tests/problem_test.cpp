/*
 * Checks makeProblem over 2000 consecutive seeds: the shape and bin loads of each start and goal
 * pair, that a seed repeats its result, and that the default seed is the current second.
 */
#include "app/problem.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

// Indexes by binOf without a range check, so callers must first know that every item's bin lies in
// 0 to binCount - 1; a bin without items stays at 0.
std::vector<int32_t> loadsOf(const ANode &node) {
  std::vector<int32_t> loads(node.binCount, 0);
  for (int32_t i = 0; i < node.itemCount; ++i) loads[node.binOf(i)] += node.sizes[i];
  return loads;
}

TEST(ProblemTest, DrawsWithinTheFillRules) {
  for (unsigned int seed = 0; seed < 2000; ++seed) {
    SCOPED_TRACE(seed);
    auto [start, goal] = makeProblem(seed);
    ASSERT_EQ(start->itemCount, 500);
    ASSERT_EQ(start->binCount, 100);
    ASSERT_EQ(goal->itemCount, 500);
    ASSERT_EQ(goal->binCount, 100);
    EXPECT_EQ(start->movedItem, -1);
    EXPECT_EQ(goal->movedItem, -1);
    EXPECT_NE(start->bins, goal->bins);

    int moved = 0;
    for (int32_t i = 0; i < 500; ++i) {
      ASSERT_GE(start->sizes[i], 0);
      ASSERT_LT(start->sizes[i], 70);
      ASSERT_EQ(goal->sizes[i], start->sizes[i]);
      ASSERT_GE(start->binOf(i), 0);
      ASSERT_LT(start->binOf(i), 99) << "bin 99 starts empty";
      ASSERT_GE(goal->binOf(i), 0);
      ASSERT_LT(goal->binOf(i), 100);
      // Adds 1 when the bins differ, so an item counts once.
      moved += start->binOf(i) != goal->binOf(i);
    }
    EXPECT_LE(moved, 5);
    // The start's limit is one lower: a load of 100 passes in the goal but fails here.
    for (int32_t load : loadsOf(*start)) ASSERT_LE(load, 99);
    for (int32_t load : loadsOf(*goal)) ASSERT_LE(load, 100);
    EXPECT_TRUE(start->isValid());
    EXPECT_TRUE(goal->isValid());
  }
}

TEST(ProblemTest, SameSeedSameProblem) {
  auto [start1, goal1] = makeProblem(42);
  auto [start2, goal2] = makeProblem(42);
  EXPECT_TRUE(start1->equals(*start2));
  EXPECT_TRUE(goal1->equals(*goal2));
  EXPECT_TRUE(std::equal(start1->sizes, start1->sizes + 500, start2->sizes));
  // Without a differing seed, a makeProblem that ignored its argument would pass.
  auto [start3, goal3] = makeProblem(43);
  EXPECT_FALSE(start1->equals(*start3));
}

TEST(ProblemTest, DefaultSeedIsTheClock) {
  // Retries when the second changes while the problem is drawn.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    auto [start, goal] = makeProblem();
    // Equal readings on both sides mean the draw saw that same second, so `before` is its seed.
    if (std::time(nullptr) != before) continue;
    auto [expectedStart, expectedGoal] = makeProblem(static_cast<unsigned int>(before));
    EXPECT_TRUE(start->equals(*expectedStart));
    EXPECT_TRUE(goal->equals(*expectedGoal));
    return;
  }
  FAIL() << "the clock never held still for one draw";
}

}  // namespace
