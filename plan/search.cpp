#include "plan/search.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "plan/chunked_array.h"
#include "plan/node_store.h"
#include "plan/run_queue.h"

namespace plan {

namespace {

// The children of one expansion fall into three classes, each with a single
// priority and h, since a child's g and h follow from its parent's and from
// whether its item leaves or reaches its target bin (SearchState::moveCost
// and misplacedIn say so for one move):
//   kToTarget    a misplaced item into its target bin: g + 1, h - 1
//   kElsewhere   a misplaced item into another bin:     g + 1, h
//   kFromTarget  an item out of its target bin:         g + 2, h + 1
// Queued one by one in successor order, the children of one class would
// stand together in the queue, behind everything queued before at their
// priority and h and in front of everything queued after. So each class is
// queued as one run that yields its children in successor order as they are
// taken.
enum class RunClass : uint8_t { kToTarget, kElsewhere, kFromTarget };

// A run's place in its parent's successor order: the next child is the
// first at or after it, from the highest item down and, within an item,
// from the highest bin down.
struct Run {
  int32_t node;  // the expanded parent
  RunClass kind;
  int32_t item;  // the highest item not yet done with
  int32_t bin;   // the highest bin not yet looked at for that item
};
static_assert(sizeof(Run) == 16, "plan/search.h counts 16 bytes a run");

// What asking a run for its next child gave.
enum class Taken : uint8_t {
  kChild,   // a child
  kNone,    // the run has no child left
  kPaused,  // none yet: the run looked at kItemsPerLook items and may go on
};

// Items a run looks at before it pauses, so that the clock is read between
// looks however many items yield no child: about a millisecond of work at
// 100,000 bins, where each item's bins are walked block by block.
constexpr int32_t kItemsPerLook = 1024;
// Looks at runs (children taken, passed over, or pauses) between two reads
// of the clock while children are taken.
constexpr uint32_t kLooksPerClock = 1024;

class Search {
 public:
  Search(const Problem &problem, const SearchOptions &options)
      : problem_(problem),
        options_(options),
        store_(problem, !options.likeBinmoves),
        begun_(Clock::now()) {}

  SearchResult run();

 private:
  using Clock = std::chrono::steady_clock;

  int64_t priority(int64_t g, int64_t h) const { return 2 * g + options_.weightTimesTwo * h; }
  void queueRuns(int32_t node);
  // The next child of the run, if it has one within kItemsPerLook items.
  Taken nextChild(Run &run, Child &child);
  // True when the expansions or memory allow no more expansion, or the
  // clock says so; sets the result's status and limit.
  bool limitReached(SearchResult &result);
  // Reads the clock: reports progress when it is due, and returns true,
  // with the result's status and limit set, when the time is up.
  bool timeUp(SearchResult &result);
  void report(const SearchResult &result);
  // Memory held by the nodes, the closed set, the state, the runs and the
  // queue.
  uint64_t heldBytes() const { return store_.bytes() + runs_.bytes() + queue_.bytes(); }
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - begun_).count(); }

  const Problem &problem_;
  const SearchOptions &options_;
  NodeStore store_;
  ChunkedArray<Run> runs_;  // every run queued, numbered in the order queued
  RunQueue queue_;
  uint32_t looks_ = 0;  // looks at runs since the clock was last read
  int32_t bestH_ = INT32_MAX;
  Clock::time_point begun_;
  Clock::time_point lastReport_{};
};

void Search::queueRuns(int32_t node) {
  const NodeStore::Node &parent = store_.node(node);
  const int64_t g = parent.g;
  const int64_t h = parent.h;
  const int32_t top = problem_.itemCount - 1;
  const Run classes[] = {{node, RunClass::kToTarget, top, 0},
                         {node, RunClass::kElsewhere, top, problem_.binCount - 1},
                         {node, RunClass::kFromTarget, top, problem_.binCount - 1}};
  const int64_t heights[] = {h - 1, h, h + 1};
  const int64_t priorities[] = {priority(g + 1, heights[0]), priority(g + 1, heights[1]),
                                priority(g + 2, heights[2])};
  for (int k = 0; k < 3; ++k) {
    // A class with no item cannot yield a child.
    const bool empty = k < 2 ? h == 0 : h == problem_.itemCount;
    if (empty) continue;
    const int32_t tie = options_.likeBinmoves ? 0 : static_cast<int32_t>(heights[k]);
    queue_.push({priorities[k], tie, static_cast<uint32_t>(runs_.size())});
    runs_.push_back(classes[k]);
  }
}

Taken Search::nextChild(Run &run, Child &child) {
  store_.moveTo(run.node);
  const SearchState &state = store_.state();
  const int32_t top = problem_.binCount - 1;
  int32_t looks = 0;
  switch (run.kind) {
    case RunClass::kToTarget:
      // One child per misplaced item at most: the move into its target.
      for (int32_t item = state.nextMisplaced(run.item); item >= 0;
           item = state.nextMisplaced(item - 1)) {
        if (++looks > kItemsPerLook) {
          run.item = item;
          return Taken::kPaused;
        }
        const int32_t to = problem_.target[item];
        if (state.mayEnter(item, to)) {
          run.item = item - 1;
          child = {run.node, item, to};
          return Taken::kChild;
        }
      }
      run.item = -1;
      return Taken::kNone;
    case RunClass::kElsewhere:
      for (int32_t item = state.nextMisplaced(run.item); item >= 0;
           item = state.nextMisplaced(item - 1)) {
        // A new item starts from the highest bin.
        if (item != run.item) run.bin = top;
        run.item = item;
        if (++looks > kItemsPerLook) return Taken::kPaused;
        const int32_t own = state.binOf(item);
        const int32_t target = problem_.target[item];
        for (int32_t b = state.nextEnterable(item, run.bin); b >= 0;
             b = state.nextEnterable(item, b - 1)) {
          if (b == own || b == target || state.shadowed(b)) continue;
          run.bin = b - 1;
          child = {run.node, item, b};
          return Taken::kChild;
        }
        run.bin = -1;
      }
      run.item = -1;
      return Taken::kNone;
    case RunClass::kFromTarget:
      for (; run.item >= 0; --run.item, run.bin = top) {
        const int32_t item = run.item;
        if (state.misplaced(item) || problem_.pinned[item] != 0) continue;
        if (++looks > kItemsPerLook) return Taken::kPaused;
        const int32_t own = state.binOf(item);
        for (int32_t b = state.nextEnterable(item, run.bin); b >= 0;
             b = state.nextEnterable(item, b - 1)) {
          if (b == own || state.shadowed(b)) continue;
          run.bin = b - 1;
          child = {run.node, item, b};
          return Taken::kChild;
        }
      }
      return Taken::kNone;
  }
  return Taken::kNone;
}

bool Search::limitReached(SearchResult &result) {
  if (options_.maxExpansions != 0 && result.expansions >= options_.maxExpansions) {
    result.limit = LimitHit::kExpansions;
  } else if (options_.memoryLimitBytes != 0 && heldBytes() > options_.memoryLimitBytes) {
    result.limit = LimitHit::kMemory;
  } else {
    return timeUp(result);
  }
  result.status = SearchStatus::kLimit;
  return true;
}

bool Search::timeUp(SearchResult &result) {
  if (options_.timeLimitSeconds <= 0 && !options_.progress) return false;
  const Clock::time_point now = Clock::now();
  if (options_.timeLimitSeconds > 0 &&
      std::chrono::duration<double>(now - begun_).count() >= options_.timeLimitSeconds) {
    result.status = SearchStatus::kLimit;
    result.limit = LimitHit::kTime;
    return true;
  }
  if (options_.progress && now - lastReport_ >= std::chrono::milliseconds(200)) {
    lastReport_ = now;
    report(result);
  }
  return false;
}

void Search::report(const SearchResult &result) {
  if (!options_.progress) return;
  Progress progress;
  progress.expansions = result.expansions;
  progress.open = queue_.size();
  progress.bestH = bestH_ == INT32_MAX ? 0 : bestH_;
  progress.seconds = elapsed();
  options_.progress(progress);
}

SearchResult Search::run() {
  SearchResult result;
  const int32_t start = store_.addStart();
  result.generated = 1;
  int32_t found = -1;
  if (store_.node(start).h == 0) found = start;
  // The start goes first whatever its priority: it is the only node queued.
  int32_t next = found < 0 ? start : -1;
  while (found < 0 && next >= 0) {
    store_.close(next);
    bestH_ = std::min(bestH_, store_.node(next).h);
    queueRuns(next);
    ++result.expansions;
    result.peakBytes = std::max<uint64_t>(result.peakBytes, heldBytes());
    if (limitReached(result)) break;
    // Take children until one is new: one already expanded, the start
    // included, was reached at no lower cost before and is passed over.
    // That may pass over millions, so the clock is read here too.
    next = -1;
    while (!queue_.empty()) {
      if (++looks_ == kLooksPerClock) {
        looks_ = 0;
        if (timeUp(result)) break;
      }
      Run &run = runs_[queue_.top().run];
      Child child;
      const Taken taken = nextChild(run, child);
      if (taken == Taken::kPaused) continue;
      if (taken == Taken::kNone) {
        queue_.pop();
        continue;
      }
      ++result.generated;
      if (store_.isClosed(child)) continue;
      next = store_.add(child);
      if (store_.node(next).h == 0) found = next;
      break;
    }
  }
  if (found >= 0) {
    result.status = SearchStatus::kPlan;
    result.moves = store_.pathTo(found);
    result.cost = store_.node(found).g;
  } else if (result.status != SearchStatus::kLimit) {
    result.status = SearchStatus::kNoPlan;
  }
  result.seconds = elapsed();
  report(result);
  return result;
}

}  // namespace

SearchResult solve(const Problem &problem, const SearchOptions &options) {
  assert(structuralError(problem).empty());
  assert(options.weightTimesTwo >= 2);
  return Search(problem, options).run();
}

}  // namespace plan
