#include "plan/copying_search.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <queue>
#include <unordered_map>

#include "plan/page_arena.h"

namespace plan::copying {

namespace {

// A successor not made yet: `parent` with `item` moved to bin `to`.
struct Child {
  int32_t parent = -1;
  int32_t item = -1;
  int32_t to = -1;
};

class NodeStore {
 public:
  struct Node {
    int32_t parent;  // -1 for the start
    int32_t item;    // the move from the parent: item, from, to
    int32_t from;
    int32_t to;
    int64_t g;
    int32_t h;
    uint64_t fingerprint;
    int32_t sameFingerprint;  // the next closed node with this fingerprint, or -1
    // Arrays in the store's arena:
    int32_t *bins;       // bin of every item
    Amount *room;        // binCount * dimensions: capacity minus load
    Amount *blockRoom;   // the largest room of each block of bins, per dimension
    int32_t *misplaced;  // the h items off target, highest first
  };

  explicit NodeStore(const Problem &problem);

  // The start node; its assignment must be within capacity.
  int32_t addStart();
  // Makes the child's node.
  int32_t add(const Child &child);
  const Node &node(int32_t index) const { return nodes_[index]; }

  // Enters an added node into the closed set.
  void close(int32_t index);
  // True when the child's assignment is that of a closed node.
  bool isClosed(const Child &child) const;

  // True when `item` fits into `bin` in the node's assignment: the bin has
  // room for it in every dimension. Not meant for the item's own bin.
  bool fits(const Node &node, int32_t item, int32_t bin) const {
    const Amount *room = &node.room[static_cast<std::size_t>(bin) * dims_];
    const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      if (size[d] > room[d]) return false;
    }
    return true;
  }
  // The highest bin at or below `bin` that `item` fits into, or -1. The
  // item's own bin counts as fitting when its room allows the item again.
  int32_t nextFitting(const Node &node, int32_t item, int32_t bin) const;

  // The moves from the start to the node.
  std::vector<Move> pathTo(int32_t index) const;

  // Memory held by the nodes and the closed set.
  std::size_t bytes() const {
    return arena_.reservedBytes() + nodes_.size() * sizeof(Node) +
           closed_.size() * kClosedEntryBytes;
  }

 private:
  static constexpr int kBlockBits = 6;

  uint64_t code(int32_t item, int32_t bin) const;
  void computeBlock(Node &node, int32_t block) const;
  // A node with its arrays, holding `misplaced` misplaced items.
  Node &allocate(int32_t misplaced);
  // About what a hash map entry costs.
  static constexpr std::size_t kClosedEntryBytes = 32;

  const Problem &problem_;
  const int32_t dims_;
  const int32_t blocks_;
  std::deque<Node> nodes_;                        // a deque, so that adding a node moves none
  std::unordered_map<uint64_t, int32_t> closed_;  // fingerprint: its last closed node
  PageArena arena_;
};

// SplitMix64's finaliser: a bijective mix of 64 bits.
uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

NodeStore::NodeStore(const Problem &problem)
    : problem_(problem),
      dims_(problem.dimensions),
      blocks_((problem.binCount + (1 << kBlockBits) - 1) >> kBlockBits) {}

uint64_t NodeStore::code(int32_t item, int32_t bin) const {
  return mix64((static_cast<uint64_t>(static_cast<uint32_t>(item)) << 32) |
               static_cast<uint32_t>(bin));
}

void NodeStore::computeBlock(Node &node, int32_t block) const {
  const int32_t first = block << kBlockBits;
  const int32_t last = std::min(problem_.binCount, first + (1 << kBlockBits));
  Amount *most = &node.blockRoom[static_cast<std::size_t>(block) * dims_];
  std::fill_n(most, dims_, 0);
  for (int32_t b = first; b < last; ++b) {
    const Amount *room = &node.room[static_cast<std::size_t>(b) * dims_];
    for (int32_t d = 0; d < dims_; ++d) most[d] = std::max(most[d], room[d]);
  }
}

NodeStore::Node &NodeStore::allocate(int32_t misplaced) {
  Node &node = nodes_.emplace_back();
  node.sameFingerprint = -1;
  node.bins = arena_.allocate<int32_t>(static_cast<std::size_t>(problem_.itemCount));
  node.room = arena_.allocate<Amount>(static_cast<std::size_t>(problem_.binCount) * dims_);
  node.blockRoom = arena_.allocate<Amount>(static_cast<std::size_t>(blocks_) * dims_);
  node.misplaced = arena_.allocate<int32_t>(static_cast<std::size_t>(misplaced));
  node.h = misplaced;
  return node;
}

int32_t NodeStore::addStart() {
  int32_t misplaced = 0;
  for (int32_t i = 0; i < problem_.itemCount; ++i)
    misplaced += problem_.start[i] != problem_.target[i];
  Node &node = allocate(misplaced);
  node.parent = node.item = node.from = node.to = -1;
  node.g = 0;
  node.fingerprint = 0;
  std::copy(problem_.capacity.begin(), problem_.capacity.end(), node.room);
  int32_t *nextMisplaced = node.misplaced;
  for (int32_t i = problem_.itemCount - 1; i >= 0; --i) {
    const int32_t bin = problem_.start[i];
    node.bins[i] = bin;
    node.fingerprint ^= code(i, bin);
    if (bin != problem_.target[i]) *nextMisplaced++ = i;
    Amount *room = &node.room[static_cast<std::size_t>(bin) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      assert(room[d] >= problem_.sizeOf(i, d));
      room[d] -= problem_.sizeOf(i, d);
    }
  }
  for (int32_t block = 0; block < blocks_; ++block) computeBlock(node, block);
  return static_cast<int32_t>(nodes_.size() - 1);
}

int32_t NodeStore::add(const Child &child) {
  const Node &parent = nodes_[child.parent];
  const int32_t item = child.item;
  const int32_t from = parent.bins[item];
  const int32_t to = child.to;
  const int32_t target = problem_.target[item];
  Node &node = allocate(parent.h - (from != target) + (to != target));
  node.parent = child.parent;
  node.item = item;
  node.from = from;
  node.to = to;
  node.g = parent.g + (from == target ? 2 : 1);
  node.fingerprint = parent.fingerprint ^ code(item, from) ^ code(item, to);

  std::copy_n(parent.bins, problem_.itemCount, node.bins);
  node.bins[item] = to;
  std::copy_n(parent.room, static_cast<std::size_t>(problem_.binCount) * dims_, node.room);
  for (int32_t d = 0; d < dims_; ++d) {
    const Amount size = problem_.sizeOf(item, d);
    node.room[static_cast<std::size_t>(from) * dims_ + d] += size;
    node.room[static_cast<std::size_t>(to) * dims_ + d] -= size;
  }
  std::copy_n(parent.blockRoom, static_cast<std::size_t>(blocks_) * dims_, node.blockRoom);
  computeBlock(node, from >> kBlockBits);
  computeBlock(node, to >> kBlockBits);

  // The item leaves the misplaced list when it reaches its target and joins
  // it when it leaves it; the list stays ordered from the highest item down.
  const int32_t *first = parent.misplaced;
  const int32_t *last = first + parent.h;
  if (from != target && to == target) {
    std::remove_copy(first, last, node.misplaced, item);
  } else if (from == target) {
    const int32_t *at = std::lower_bound(first, last, item, std::greater<>());
    int32_t *out = std::copy(first, at, node.misplaced);
    *out++ = item;
    std::copy(at, last, out);
  } else {
    std::copy(first, last, node.misplaced);
  }
  return static_cast<int32_t>(nodes_.size() - 1);
}

void NodeStore::close(int32_t index) {
  Node &node = nodes_[index];
  auto [slot, inserted] = closed_.try_emplace(node.fingerprint, index);
  if (!inserted) {
    node.sameFingerprint = slot->second;
    slot->second = index;
  }
}

bool NodeStore::isClosed(const Child &child) const {
  const Node &parent = nodes_[child.parent];
  const int32_t item = child.item;
  const uint64_t fingerprint =
      parent.fingerprint ^ code(item, parent.bins[item]) ^ code(item, child.to);
  const auto slot = closed_.find(fingerprint);
  if (slot == closed_.end()) return false;
  const int32_t *bins = parent.bins;
  const int32_t *end = bins + problem_.itemCount;
  for (int32_t index = slot->second; index >= 0; index = nodes_[index].sameFingerprint) {
    const int32_t *other = nodes_[index].bins;
    if (other[item] == child.to && std::equal(bins, bins + item, other) &&
        std::equal(bins + item + 1, end, other + item + 1))
      return true;
  }
  return false;
}

int32_t NodeStore::nextFitting(const Node &node, int32_t item, int32_t bin) const {
  const Amount *size = &problem_.size[static_cast<std::size_t>(item) * dims_];
  const auto blockFits = [&](int32_t block) {
    const Amount *most = &node.blockRoom[static_cast<std::size_t>(block) * dims_];
    for (int32_t d = 0; d < dims_; ++d) {
      if (size[d] > most[d]) return false;
    }
    return true;
  };
  while (bin >= 0) {
    const int32_t block = bin >> kBlockBits;
    const int32_t first = block << kBlockBits;
    if (blockFits(block)) {
      for (; bin >= first; --bin) {
        if (fits(node, item, bin)) return bin;
      }
    }
    bin = first - 1;
  }
  return -1;
}

std::vector<Move> NodeStore::pathTo(int32_t index) const {
  std::vector<Move> moves;
  for (; nodes_[index].parent >= 0; index = nodes_[index].parent) {
    const Node &node = nodes_[index];
    moves.push_back({node.item, node.from, node.to});
  }
  std::reverse(moves.begin(), moves.end());
  return moves;
}

// The children of one expansion fall into three classes, each with a single
// priority, since a child's g and h follow from its parent's and from whether
// its item leaves or reaches its target bin:
//   kToTarget    a misplaced item into its target bin: g + 1, h - 1
//   kElsewhere   a misplaced item into another bin:     g + 1, h
//   kFromTarget  an item out of its target bin:         g + 2, h + 1
// Queued one by one in successor order, the children of one class would
// stand together in the queue, behind everything queued before at their
// priority and in front of everything queued after. So each class is queued
// as one run that yields its children in successor order as they are taken.
enum class RunClass : uint8_t { kToTarget, kElsewhere, kFromTarget };

// A run's place in its parent's successor order: the next child is the
// first at or after it, from the highest item down and, within an item,
// from the highest bin down.
struct Run {
  int32_t node;  // the expanded parent
  RunClass kind;
  int32_t position;  // kToTarget, kElsewhere: index into the parent's misplaced items
                     // kFromTarget: the item itself
  int32_t bin;       // the highest bin not yet looked at for that item
};

struct QueueEntry {
  int64_t priority;
  uint64_t order;  // when the run was queued: earlier first among equal priorities
  uint32_t run;

  bool operator>(const QueueEntry &other) const {
    return priority != other.priority ? priority > other.priority : order > other.order;
  }
};

class Search {
 public:
  Search(const Problem &problem, const SearchOptions &options)
      : problem_(problem), options_(options), store_(problem), begun_(Clock::now()) {}

  SearchResult run();

 private:
  using Clock = std::chrono::steady_clock;

  int64_t priority(int64_t g, int64_t h) const { return 2 * g + options_.weightTimesTwo * h; }
  void queueRuns(int32_t node);
  // The next child of the run, or false when it has none left.
  bool nextChild(Run &run, Child &child) const;
  bool limitReached(SearchResult &result);
  void report(const SearchResult &result);
  // Memory held by the nodes, the closed set, the runs and the queue.
  uint64_t heldBytes() const {
    return store_.bytes() + runs_.capacity() * sizeof(Run) + queue_.size() * sizeof(QueueEntry);
  }
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - begun_).count(); }

  const Problem &problem_;
  const SearchOptions &options_;
  NodeStore store_;
  std::vector<Run> runs_;
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<>> queue_;
  uint64_t queued_ = 0;
  int32_t bestH_ = INT32_MAX;
  Clock::time_point begun_;
  Clock::time_point lastReport_{};
};

void Search::queueRuns(int32_t node) {
  const NodeStore::Node &parent = store_.node(node);
  const int64_t g = parent.g;
  const int64_t h = parent.h;
  const int32_t top = problem_.itemCount - 1;
  const Run classes[] = {{node, RunClass::kToTarget, 0, 0},
                         {node, RunClass::kElsewhere, 0, problem_.binCount - 1},
                         {node, RunClass::kFromTarget, top, problem_.binCount - 1}};
  const int64_t priorities[] = {priority(g + 1, h - 1), priority(g + 1, h), priority(g + 2, h + 1)};
  for (int k = 0; k < 3; ++k) {
    // A class with no item cannot yield a child.
    const bool empty = k < 2 ? h == 0 : h == problem_.itemCount;
    if (empty) continue;
    runs_.push_back(classes[k]);
    queue_.push({priorities[k], queued_++, static_cast<uint32_t>(runs_.size() - 1)});
  }
}

bool Search::nextChild(Run &run, Child &child) const {
  const NodeStore::Node &parent = store_.node(run.node);
  const int32_t *misplaced = parent.misplaced;
  const int32_t misplacedCount = parent.h;
  switch (run.kind) {
    case RunClass::kToTarget:
      // One child per misplaced item at most: the move into its target.
      while (run.position < misplacedCount) {
        const int32_t item = misplaced[run.position++];
        const int32_t to = problem_.target[item];
        if (store_.fits(parent, item, to)) {
          child = {run.node, item, to};
          return true;
        }
      }
      return false;
    case RunClass::kElsewhere:
      while (run.position < misplacedCount) {
        const int32_t item = misplaced[run.position];
        const int32_t own = parent.bins[item];
        const int32_t target = problem_.target[item];
        for (int32_t b = store_.nextFitting(parent, item, run.bin); b >= 0;
             b = store_.nextFitting(parent, item, b - 1)) {
          if (b == own || b == target) continue;
          run.bin = b - 1;
          child = {run.node, item, b};
          return true;
        }
        ++run.position;
        run.bin = problem_.binCount - 1;
      }
      return false;
    case RunClass::kFromTarget:
      for (; run.position >= 0; --run.position, run.bin = problem_.binCount - 1) {
        const int32_t item = run.position;
        const int32_t own = parent.bins[item];
        if (own != problem_.target[item] || problem_.pinned[item] != 0) continue;
        for (int32_t b = store_.nextFitting(parent, item, run.bin); b >= 0;
             b = store_.nextFitting(parent, item, b - 1)) {
          if (b == own) continue;
          run.bin = b - 1;
          child = {run.node, item, b};
          return true;
        }
      }
      return false;
  }
  return false;
}

bool Search::limitReached(SearchResult &result) {
  if (options_.maxExpansions != 0 && result.expansions >= options_.maxExpansions) {
    result.limit = LimitHit::kExpansions;
  } else if (options_.memoryLimitBytes != 0 && heldBytes() > options_.memoryLimitBytes) {
    result.limit = LimitHit::kMemory;
  } else if (options_.timeLimitSeconds > 0 && elapsed() >= options_.timeLimitSeconds) {
    result.limit = LimitHit::kTime;
  } else {
    return false;
  }
  result.status = SearchStatus::kLimit;
  return true;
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
    if (options_.progress) {
      const Clock::time_point now = Clock::now();
      if (now - lastReport_ >= std::chrono::milliseconds(200)) {
        lastReport_ = now;
        report(result);
      }
    }
    // Take children until one is new: one already expanded, the start
    // included, was reached at no lower cost before and is passed over.
    next = -1;
    while (!queue_.empty()) {
      Run &run = runs_[queue_.top().run];
      Child child;
      if (!nextChild(run, child)) {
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

}  // namespace plan::copying
