// The program's search against the plain methods (tests/reference_search.cpp)
// at full size: one default problem of 500 items in 100 bins, the same bytes
// printed. The plain methods take about a minute, so this test is opt-in:
// it carries the CTest label `slow` (`ctest --preset slow`).
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/driver.h"
#include "app/problem.h"
#include "search/astar.h"
#include "tests/reference_search.h"
#include "tests/test_support.h"

namespace {

constexpr unsigned int kSeed = 1;

TEST(FullSizeTest, DefaultProblemPrintsTheSameBytesAsThePlainMethods) {
  const Problem program = makeProblem(kSeed);
  std::string fast;
  {
    CapturedStream out(std::cout);
    ASSERT_EQ(solveAndReport(program.first, program.second), 0);
    fast = out.text();
  }
  // The same problem drawn again: each search marks and relaxes its own nodes.
  const Problem plain = makeProblem(kSeed);
  ReferenceSearch reference;
  std::string slow;
  {
    CapturedStream out(std::cout);
    referenceReport(reference, plain.first, plain.second);
    slow = out.text();
  }
  EXPECT_EQ(fast, slow);
  EXPECT_EQ(nodeRegistry.size(), reference.registrySize());
  EXPECT_EQ(closedSet.size(), reference.closedSize());
  EXPECT_EQ(openList.size(), reference.openSize());
  EXPECT_NE(fast.find("Solution found!"), std::string::npos);
}

}  // namespace
