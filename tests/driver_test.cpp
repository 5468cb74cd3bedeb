#include "app/driver.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "search/astar.h"
#include "tests/test_support.h"

namespace {

// Three items of sizes 30, 80 and 20 in three bins, unless a test says
// otherwise.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSearchState(); }

  // Runs the driver on (start, goal), keeping what it writes to both streams.
  int run(const Assignment &start, const Assignment &goal) {
    ANode *startNode = arenaNode(sizes.data(), binCount, start);
    ANode *goalNode = arenaNode(sizes.data(), binCount, goal);
    CapturedStream capturedOut(std::cout);
    CapturedStream capturedErr(std::cerr);
    const int status = solveAndReport(startNode, goalNode);
    out = capturedOut.text();
    err = capturedErr.text();
    return status;
  }

  std::vector<int32_t> sizes{30, 80, 20};
  int32_t binCount = 3;
  std::string out;
  std::string err;
};

TEST_F(DriverTest, GoalOneMoveAwayPrintsTwoNodeLines) {
  EXPECT_EQ(run({0, 1, 2}, {0, 1, 0}), 0);
  EXPECT_EQ(out,
            "node: 0 ,1 ,2 ,\n"
            "node: 0 ,1 ,0 ,\n"
            "Starting A*\n"
            "Solution found!\n"
            "expansion: 1 open size 3 close size 1\n"
            "node: 0 ,1 ,0 ,\n"
            "node: 0 ,1 ,2 ,\n"
            "Lines: 2\n");
  EXPECT_EQ(err, "");
}

TEST_F(DriverTest, GoalEqualToStartPrintsTheStartOnly) {
  EXPECT_EQ(run({0, 1, 2}, {0, 1, 2}), 0);
  EXPECT_EQ(out,
            "node: 0 ,1 ,2 ,\n"
            "node: 0 ,1 ,2 ,\n"
            "Starting A*\n"
            "Solution found!\n"
            "expansion: 0 open size 0 close size 0\n"
            "node: 0 ,1 ,2 ,\n"
            "Lines: 1\n");
}

TEST_F(DriverTest, LongerPathEndsAtTheStart) {
  // Items 0 and 1 swap bins through bin 2: neither fits beside the other,
  // so one of them has to wait there.
  sizes = {30, 80, 0};
  EXPECT_EQ(run({0, 1, 2}, {1, 0, 2}), 0);
  const std::string text = out;
  EXPECT_NE(text.find("Solution found!\n"), std::string::npos);
  const std::string tail = text.substr(text.find("close size"));
  EXPECT_EQ(tail.substr(tail.find('\n') + 1),
            "node: 1 ,0 ,2 ,\n"
            "node: 1 ,2 ,2 ,\n"
            "node: 0 ,2 ,2 ,\n"
            "node: 0 ,1 ,2 ,\n"
            "Lines: 4\n");
}

TEST_F(DriverTest, UnreachableGoalIsNotAnError) {
  // The 80 can never share a bin with the 30: swapping them is impossible
  // in two bins.
  binCount = 2;
  EXPECT_EQ(run({0, 1, 1}, {1, 0, 1}), 0);
  const std::string text = out;
  EXPECT_EQ(text.substr(text.find("Starting A*")), "Starting A*\nNo solution found!\n");
  EXPECT_EQ(text.find("Solution found!"), std::string::npos);
}

TEST_F(DriverTest, OverCapacityStartOrGoalStopsBeforeSearching) {
  struct Case {
    std::vector<int32_t> start, goal;
    const char *message;
  };
  const Case cases[] = {
      {{1, 1, 2}, {0, 1, 2}, "invalid start\n"},
      {{1, 1, 2}, {1, 1, 1}, "invalid start\n"},
      {{0, 1, 2}, {0, 0, 2}, "invalid end\n"},
  };
  for (const Case &c : cases) {
    resetSearchState();
    EXPECT_EQ(run(c.start, c.goal), kInvalidProblemStatus);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(openList.empty());
  }
}

}  // namespace
