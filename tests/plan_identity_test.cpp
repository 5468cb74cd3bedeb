// The planner's search at weight 2 against binmoves' own search: on problems
// drawn the same way, both must expand the same number of nodes and find the
// same path, move for move.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "app/problem.h"
#include "plan/generate.h"
#include "plan/search.h"
#include "search/astar.h"
#include "tests/test_support.h"

namespace {

struct BinmovesRun {
  std::vector<plan::Move> moves;
  std::size_t expansions = 0;
  bool found = false;
};

// binmoves' search on the problem it draws for `seed`, its output dropped.
BinmovesRun runBinmoves(unsigned seed, int relocations) {
  resetSearchState();
  auto [start, goal] = makeProblem(seed, relocations);
  BinmovesRun run;
  CapturedStream out(std::cout);
  const ANode *node = aStar(start, goal);
  run.expansions = closedSet.size();
  if (node == nullptr) return run;
  run.found = true;
  for (; !node->isStart; node = node->parent) {
    const ANode *parent = node->parent;
    for (int32_t i = 0; i < node->itemCount; ++i) {
      if (node->binOf(i) != parent->binOf(i)) {
        run.moves.push_back({i, parent->binOf(i), node->binOf(i)});
        break;
      }
    }
  }
  std::reverse(run.moves.begin(), run.moves.end());
  return run;
}

plan::Problem generated(unsigned seed, int relocations) {
  plan::GenerateOptions options;
  options.seed = seed;
  options.relocations = relocations;
  std::string error;
  plan::Problem problem = plan::generate(options, error);
  EXPECT_EQ(error, "");
  return problem;
}

TEST(PlanIdentity, GenerateDrawsTheProblemOfBinmoves) {
  for (unsigned seed : {1u, 2u, 77u, 1766300000u}) {
    auto [start, goal] = makeProblem(seed);
    const plan::Problem problem = generated(seed, kGoalRelocations);
    ASSERT_EQ(problem.itemCount, start->itemCount);
    ASSERT_EQ(problem.binCount, start->binCount);
    for (int32_t i = 0; i < problem.itemCount; ++i) {
      ASSERT_EQ(problem.start[i], start->binOf(i)) << "seed " << seed << " item " << i;
      ASSERT_EQ(problem.target[i], goal->binOf(i)) << "seed " << seed << " item " << i;
      ASSERT_EQ(problem.size[i], static_cast<plan::Amount>(start->sizes[i]));
    }
  }
}

void expectSamePlans(unsigned seed, int relocations) {
  const BinmovesRun expected = runBinmoves(seed, relocations);
  plan::SearchOptions options;
  options.likeBinmoves = true;
  const plan::SearchResult result = plan::solve(generated(seed, relocations), options);
  ASSERT_EQ(result.status == plan::SearchStatus::kPlan, expected.found) << "seed " << seed;
  EXPECT_EQ(result.expansions, expected.expansions) << "seed " << seed;
  EXPECT_EQ(result.moves, expected.moves) << "seed " << seed;
}

TEST(PlanIdentity, SamePlansAsBinmovesOnDefaultProblems) {
  for (unsigned seed = 1; seed <= 60; ++seed) expectSamePlans(seed, kGoalRelocations);
}

TEST(PlanIdentity, SamePlansAsBinmovesOnHarderProblems) {
  for (const int relocations : {20, 50}) {
    for (unsigned seed = 1; seed <= 3; ++seed) expectSamePlans(seed, relocations);
  }
  expectSamePlans(1, 100);
}

}  // namespace
