/*
 * Fills bins at random for the start, then relocates items in a copy of it to get the goal. Both
 * phases share one running loads array, and the order of rand calls fixes what a seed yields.
 */
#include "app/problem.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "model/arena.h"

namespace {

// Start bins are drawn from all but the last bin, which stays empty.
constexpr int kStartBinChoices = kBinCount - 1;
// Start loads stay below this fill limit.
constexpr int kFillLimit = 100;
constexpr int kFirstSizeChoices = 70;
constexpr int kRedrawSizeChoices = 50;

}  // namespace

Problem makeProblem() { return makeProblem(static_cast<unsigned int>(std::time(nullptr))); }

Problem makeProblem(unsigned int seed) { return makeProblem(seed, kGoalRelocations); }

Problem makeProblem(unsigned int seed, int relocations) {
  std::srand(seed);
  Arena &arena = nodeArena();
  int32_t *startBins = arena.makeInts(kItemCount);
  int32_t *startSizes = arena.makeInts(kItemCount);
  std::vector<int> loads(kBinCount, 0);

  for (int j = 0; j < kItemCount; ++j) {
    const int bin = std::rand() % kStartBinChoices;
    // With load 60, a first draw of 45 would make 105, so sizes from 0 to 49 are redrawn until one
    // is below 40. Size 0 fits any load up to 99, so a fitting draw exists.
    int size = std::rand() % kFirstSizeChoices;
    while (loads[bin] + size >= kFillLimit) size = std::rand() % kRedrawSizeChoices;
    startBins[j] = bin;
    startSizes[j] = size;
    loads[bin] += size;
  }

  int32_t *goalBins = arena.makeInts(kItemCount);
  int32_t *goalSizes = arena.makeInts(kItemCount);
  std::copy_n(startBins, kItemCount, goalBins);
  std::copy_n(startSizes, kItemCount, goalSizes);

  for (int r = 0; r < relocations; ++r) {
    int item = 0;
    int bin = 0;
    // The bin drawn may be the item's own, which counts its size twice in the check and moves
    // nothing, so the goal can differ by fewer relocations.
    do {
      item = std::rand() % kItemCount;
      bin = std::rand() % kBinCount;
    } while (loads[bin] + goalSizes[item] > kBinCapacity);
    loads[bin] += goalSizes[item];
    // Needs the old goalBins entry, so it precedes the overwrite.
    loads[goalBins[item]] -= goalSizes[item];
    goalBins[item] = bin;
  }

  ANode *start = arena.make<ANode>(startBins, startSizes, kItemCount, kBinCount, -1, -1);
  ANode *goal = arena.make<ANode>(goalBins, goalSizes, kItemCount, kBinCount, -1, -1);
  return {start, goal};
}
