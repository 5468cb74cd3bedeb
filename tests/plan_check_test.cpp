// The checker on plans broken on purpose: each fault must be caught at the
// step where it first shows, with the bin, dimension, load and capacity that
// name it.
#include <gtest/gtest.h>

#include <vector>

#include "plan/check.h"
#include "plan/search.h"

namespace {

using plan::Fault;
using plan::Move;

// Two dimensions. Items 0 and 1 swap bins 0 and 1, which only works through
// bin 2; item 2 goes to bin 2; item 3 is pinned in bin 0.
//   bin:       0        1        2
//   capacity:  (10, 4)  (10, 4)  (7, 4)
//   item 0:    (6, 1)   in bin 0, to bin 1
//   item 1:    (6, 1)   in bin 1, to bin 0
//   item 2:    (1, 3)   in bin 1, to bin 2
//   item 3:    (2, 2)   in bin 0, pinned
plan::Problem swapProblem() {
  plan::Problem problem;
  problem.dimensions = 2;
  problem.binCount = 3;
  problem.itemCount = 4;
  problem.capacity = {10, 4, 10, 4, 7, 4};
  problem.size = {6, 1, 6, 1, 1, 3, 2, 2};
  problem.start = {0, 1, 1, 0};
  problem.target = {1, 0, 2, 0};
  problem.pinned = {0, 0, 0, 1};
  return problem;
}

TEST(PlanCheck, AcceptsTheSearchsPlan) {
  const plan::Problem problem = swapProblem();
  const plan::SearchResult result = plan::solve(problem, {});
  ASSERT_EQ(result.status, plan::SearchStatus::kPlan);
  EXPECT_TRUE(plan::checkPlan(problem, result.moves).ok());
}

struct BrokenPlan {
  const char *name;
  std::vector<Move> moves;
  Fault fault;
  std::size_t step;
  int32_t bin;
  int32_t dimension;
};

// A good plan: item 2 to its target, item 1 aside into bin 2, item 0
// across, item 1 on to its target.
const std::vector<Move> kGood = {{2, 1, 2}, {1, 1, 2}, {0, 0, 1}, {1, 2, 0}};

TEST(PlanCheck, CatchesEachFaultAtItsStep) {
  const plan::Problem problem = swapProblem();
  ASSERT_TRUE(plan::checkPlan(problem, kGood).ok());
  const std::vector<BrokenPlan> cases = {
      // Item 0 arrives in bin 1 while item 1 is still there: 12 > 10.
      {"second move dropped", {{2, 1, 2}, {0, 0, 1}, {1, 2, 0}}, Fault::kOverCapacity, 2, 1, 0},
      // Item 1 back into bin 0 before item 0 leaves: 14 > 10.
      {"last two moves swapped",
       {{2, 1, 2}, {1, 1, 2}, {1, 2, 0}, {0, 0, 1}},
       Fault::kOverCapacity,
       3,
       0,
       0},
      // Item 2 into bin 0: its second dimension reaches 6 > 4.
      {"destination changed",
       {{2, 1, 0}, {1, 1, 2}, {0, 0, 1}, {1, 2, 0}},
       Fault::kOverCapacity,
       1,
       0,
       1},
      // Item 1 stays in bin 2.
      {"last move dropped", {{2, 1, 2}, {1, 1, 2}, {0, 0, 1}}, Fault::kWrongEnd, 3, 2, -1},
      {"wrong source", {{2, 0, 2}}, Fault::kNotInBin, 1, 1, -1},
      {"pinned item", {{3, 0, 2}}, Fault::kPinned, 1, 0, -1},
      {"same bin", {{2, 1, 1}}, Fault::kSameBin, 1, 1, -1},
      {"unknown item", {{2, 1, 2}, {-1, 0, 1}}, Fault::kUnknownItem, 2, -1, -1},
      {"unknown bin", {{2, 1, -1}}, Fault::kUnknownBin, 1, -1, -1},
      {"ends off target", {{2, 1, 2}}, Fault::kWrongEnd, 1, 0, -1},
      {"empty plan", {}, Fault::kWrongEnd, 0, 0, -1},
  };
  for (const BrokenPlan &broken : cases) {
    SCOPED_TRACE(broken.name);
    const plan::CheckResult result = plan::checkPlan(problem, broken.moves);
    EXPECT_EQ(result.fault, broken.fault);
    EXPECT_EQ(result.step, broken.step);
    EXPECT_EQ(result.bin, broken.bin);
    EXPECT_EQ(result.dimension, broken.dimension);
  }
}

TEST(PlanCheck, NamesTheLoadAndTheFirstItemOffTarget) {
  const plan::Problem problem = swapProblem();
  plan::CheckResult result = plan::checkPlan(problem, {{1, 1, 0}});
  EXPECT_EQ(result.fault, Fault::kOverCapacity);
  EXPECT_EQ(result.load, 14u);
  EXPECT_EQ(result.capacity, 10u);

  // Items 0, 1 and 2 are off target; item 0 is the first of them.
  result = plan::checkPlan(problem, {});
  EXPECT_EQ(result.misplaced, 3);
  EXPECT_EQ(result.item, 0);
  EXPECT_EQ(result.bin, 0);
}

}  // namespace
