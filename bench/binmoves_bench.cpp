// Benchmarks for binmoves: the whole search on default problems, successor
// generation from one node, the open list's push/update/pop at several sizes,
// and how the cost of an expansion and the memory per node evolve on harder
// problems.
//
// Build and run in Release, from the top of the source tree:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINMOVES_TESTS=OFF
//     -DBINMOVES_BENCH=ON && cmake --build build-bench && ./build-bench/bench/binmoves_bench
// (one command line).
// Run one benchmark alone with --benchmark_filter, e.g.
//   ./build-bench/bench/binmoves_bench --benchmark_filter=BM_HarderSearch/100

// Nodes live in a process arena that is never freed, so every search or fresh
// successor list adds to the process's memory for good. The benchmarks that
// create nodes run a fixed, small number of iterations to keep the whole suite
// within a few hundred megabytes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <streambuf>
#include <vector>

#include "app/problem.h"
#include "model/anode.h"
#include "model/arena.h"
#include "model/multi_index.h"
#include "search/astar.h"
#include "search/priority_queue.h"

namespace {

// A stream buffer that accepts and drops everything. Writes report success,
// so the search's output check never sees a failed stream.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};

// Sends std::cout to a DiscardBuffer for the lifetime of the object and puts
// the original buffer back when it goes out of scope, so the benchmark
// library's own report is unaffected.
class SilenceStdout {
 public:
  SilenceStdout() : original_(std::cout.rdbuf(&discard_)) {}
  ~SilenceStdout() { std::cout.rdbuf(original_); }
  SilenceStdout(const SilenceStdout &) = delete;
  SilenceStdout &operator=(const SilenceStdout &) = delete;

 private:
  DiscardBuffer discard_;
  std::streambuf *original_;
};

// A small, fast generator (SplitMix64) so that drawing random numbers inside
// a timed loop costs little next to the operations it drives.
class FastRandom {
 public:
  explicit FastRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t x = (state_ += 0x9e3779b97f4a7c15ULL);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  // Uniform enough in [0, bound) for benchmark inputs; bound > 0.
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

 private:
  uint64_t state_;
};

// Peak resident set size of the whole process, in bytes.
double peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in kB on Linux
}

// Median of values[first, first + count), clipped to the vector. A median,
// so that one expansion slowed by the shared machine, or by an index growing,
// does not stand for the others.
double medianOf(const std::vector<double> &values, std::size_t first, std::size_t count) {
  const std::size_t end = std::min(values.size(), first + count);
  if (first >= end) return 0.0;
  std::vector<double> window(values.begin() + static_cast<std::ptrdiff_t>(first),
                             values.begin() + static_cast<std::ptrdiff_t>(end));
  std::sort(window.begin(), window.end());
  const std::size_t n = window.size();
  return n % 2 == 1 ? window[n / 2] : (window[n / 2 - 1] + window[n / 2]) / 2.0;
}

// The whole search, as the program runs it, on the default problem drawn from
// seed state.range(0). Drawing the problem and emptying the containers left by
// the previous iteration are not timed. Each search leaves about 7 MB of nodes
// in the arena, hence the fixed iteration count.
void BM_DefaultSearch(benchmark::State &state) {
  const auto seed = static_cast<unsigned int>(state.range(0));
  SilenceStdout silence;
  ANode *found = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    resetSearchState();
    const Problem problem = makeProblem(seed);
    state.ResumeTiming();

    found = aStar(problem.first, problem.second);
    benchmark::DoNotOptimize(found);
  }
  if (found == nullptr) state.SkipWithError("search ended without reaching the goal");
  // The sizes the last search left behind; aStar does not return its
  // expansion count, but closed counts every expanded node.
  state.counters["nodes"] = static_cast<double>(nodeRegistry.size());
  state.counters["open"] = static_cast<double>(openList.size());
  state.counters["closed"] = static_cast<double>(closedSet.size());
  resetSearchState();
}
BENCHMARK(BM_DefaultSearch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Candidate moves successor generation considers from one node: every item to
// every other bin.
int64_t candidatesPerCall(const ANode &node) {
  return static_cast<int64_t>(node.itemCount) * (node.binCount - 1);
}

// Successors of the start node of a default problem when the registry already
// holds all of them: every candidate within capacity is a lookup that hits, and
// no node is created.
void BM_SuccessorsKnown(benchmark::State &state) {
  const Problem problem = makeProblem(1);
  MultiIndex registry;
  problem.first->successors(*problem.second, registry);  // registers them all
  std::size_t count = 0;
  for (auto _ : state) {
    Successors successors = problem.first->successors(*problem.second, registry);
    count = successors.nodes.size();
    benchmark::DoNotOptimize(successors.nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * candidatesPerCall(*problem.first));
  state.counters["successors"] = static_cast<double>(count);
  state.counters["registry"] = static_cast<double>(registry.size());
}
BENCHMARK(BM_SuccessorsKnown)->Unit(benchmark::kMillisecond);

// Successors of the same node into an empty registry: every candidate within
// capacity is a lookup that misses, then a new node and an insert. The registry
// is made and destroyed outside the timed region. Each call leaves about 23k
// nodes in the arena, hence the fixed iteration count.
void BM_SuccessorsNew(benchmark::State &state) {
  const Problem problem = makeProblem(1);
  std::unique_ptr<MultiIndex> registry;
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    registry = std::make_unique<MultiIndex>();
    state.ResumeTiming();

    Successors successors = problem.first->successors(*problem.second, *registry);
    count = successors.nodes.size();
    benchmark::DoNotOptimize(successors.nodes.data());

    state.PauseTiming();
    registry.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * candidatesPerCall(*problem.first));
  state.counters["successors"] = static_cast<double>(count);
}
BENCHMARK(BM_SuccessorsNew)->Iterations(50)->Unit(benchmark::kMillisecond);

// Open-list operations at a steady size of state.range(0) queued values. The
// values are distinct addresses in a buffer; the queue is prefilled with
// random priorities in 0..2000, a range like that of the search's f values.
// Each iteration does what one step of the search does to the open list: push
// a new value at or a little above the front's priority (a successor's f sits
// a few units from its parent's), lower the priority of a random queued value
// (a shorter path found to an open node), and pop the front. Queued values are
// tracked so that update is only called on one of them; that bookkeeping is
// inside the timed region and, at the largest sizes, adds cache misses of its
// own. Pushes follow the front upwards; if the front ever climbs far past the
// initial range, the queue is refilled outside the timed region so that the
// bucket array stays small.
void BM_QueueOps(benchmark::State &state) {
  using Queue = PriorityQueue<const char *, unsigned int>;
  constexpr uint32_t kInitialRange = 2001;
  constexpr uint32_t kPushSpread = 64;  // new priority: front + [0, kPushSpread)
  constexpr uint32_t kMaxLowering = 8;  // update lowers by 1..kMaxLowering
  constexpr uint32_t kRefillFront = 1u << 16;

  const auto size = static_cast<std::size_t>(state.range(0));
  // One spare value: at the moment of a push `size` values are queued.
  std::vector<char> buffer(size + 1);
  // What the benchmark knows about each value, kept together so that looking
  // a value up costs one cache miss at the larger sizes.
  struct Tracked {
    unsigned int priority;  // while queued
    uint32_t position;      // index into `queued`, while queued
  };
  std::vector<Tracked> tracked(buffer.size());
  std::vector<uint32_t> queued;  // indices of queued values
  std::vector<uint32_t> spare;   // indices not queued
  Queue queue;
  FastRandom random(12345);

  const auto enqueue = [&](uint32_t index, unsigned int p) {
    tracked[index] = {p, static_cast<uint32_t>(queued.size())};
    queued.push_back(index);
    queue.push(&buffer[index], p);
  };
  const auto refill = [&] {
    queue.clear();
    queued.clear();
    spare.clear();
    for (uint32_t i = 0; i < size; ++i) enqueue(i, random.below(kInitialRange));
    spare.push_back(static_cast<uint32_t>(size));
  };
  const auto frontPriority = [&] {
    return tracked[static_cast<std::size_t>(queue.top() - buffer.data())].priority;
  };
  refill();

  for (auto _ : state) {
    unsigned int front = frontPriority();
    if (front > kRefillFront) {
      state.PauseTiming();
      refill();
      front = frontPriority();
      state.ResumeTiming();
    }

    const uint32_t added = spare.back();
    spare.pop_back();
    enqueue(added, front + random.below(kPushSpread));

    const uint32_t lowered = queued[random.below(static_cast<uint32_t>(queued.size()))];
    unsigned int &lowPriority = tracked[lowered].priority;
    lowPriority -= std::min(lowPriority, 1 + random.below(kMaxLowering));
    queue.update(&buffer[lowered], lowPriority);

    const auto popped = static_cast<uint32_t>(queue.top() - buffer.data());
    queue.pop();
    const uint32_t last = queued.back();
    queued[tracked[popped].position] = last;
    tracked[last].position = tracked[popped].position;
    queued.pop_back();
    spare.push_back(popped);
  }
  state.SetItemsProcessed(state.iterations() * 3);
  state.counters["size"] = static_cast<double>(queue.size());
}
BENCHMARK(BM_QueueOps)->RangeMultiplier(10)->Range(1000, 1000000);

// One search on a problem whose goal is state.range(0) relocations away
// (seed 7), run step by step so that expansions can be counted and each one
// timed (pop from the open list, successor relaxation, insert into the closed
// set). Reports how the cost of an expansion grows as the containers fill, and
// memory per node. bytes_per_node divides the process's peak resident size, a
// process-wide figure that includes everything earlier benchmarks allocated:
// it is only meaningful when this benchmark runs alone in its process (select
// it with --benchmark_filter). arena_bytes_per_node divides what the arena has
// reserved, which also accumulates over the process but counts nodes only.
void BM_HarderSearch(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t kWindow = 5;
  const auto relocations = static_cast<int>(state.range(0));

  std::vector<double> millis;  // duration of each expansion
  bool reached = false;
  for (auto _ : state) {
    state.PauseTiming();
    resetSearchState();
    millis.clear();
    const Problem problem = makeProblem(7, relocations);
    ANode *start = problem.first;
    const ANode *goal = problem.second;
    state.ResumeTiming();

    // Queue the start exactly as aStar does.
    start->g = 0;
    start->f = 0;
    start->isStart = true;
    openList.push(start, 0);
    addToOpenIndex(start);

    reached = false;
    while (!openList.empty()) {
      const Clock::time_point begin = Clock::now();
      ANode *current = popBest();
      if (current->equals(*goal)) {
        reached = true;
        break;
      }
      expand(current, goal);
      closedSet.insert(current);
      millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
  }
  if (!reached) state.SkipWithError("search ended without reaching the goal");

  // The start and the goal are not in the registry.
  const double nodes = static_cast<double>(nodeRegistry.size() + 2);
  const double first = medianOf(millis, 0, kWindow);
  const double last = medianOf(millis, millis.size() - std::min(millis.size(), kWindow), kWindow);
  state.counters["expansions"] = static_cast<double>(millis.size());
  state.counters["nodes"] = nodes;
  state.counters["open"] = static_cast<double>(openList.size());
  state.counters["ms_per_expansion_first"] = first;
  state.counters["ms_per_expansion_last"] = last;
  state.counters["cost_ratio_last_to_first"] = first > 0.0 ? last / first : 0.0;
  state.counters["bytes_per_node"] = peakResidentBytes() / nodes;
  state.counters["arena_bytes_per_node"] = static_cast<double>(nodeArena().reservedBytes()) / nodes;
  resetSearchState();
}
BENCHMARK(BM_HarderSearch)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
