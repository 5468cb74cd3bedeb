// Benchmarks for wave scheduling on large plans. The planner's search is not
// at hand here, so the plans come from the plain greedy planner of
// tests/wave_plans.h, on problems drawn the way binmoves draws its own.
// Each benchmark reports the plan's moves, the waves and their lower bound.
//
// Build and run in Release, from the top of the source tree:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINMOVES_TESTS=OFF
//     -DBINMOVES_BENCH=ON && cmake --build build-bench && ./build-bench/bench/waves_bench
// (one command line).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "plan/waves.h"
#include "tests/wave_plans.h"

namespace {

// items, bins, relocations, dimensions, then maxIn = maxOut (0: no limit),
// transient (1) or not (0), and random moves made before the plan heads for
// the target (see greedyPlan).
void BM_ScheduleWaves(benchmark::State &state) {
  const auto items = static_cast<int32_t>(state.range(0));
  const auto bins = static_cast<int32_t>(state.range(1));
  const auto relocations = static_cast<int32_t>(state.range(2));
  const auto dimensions = static_cast<int32_t>(state.range(3));
  const auto limit = static_cast<uint32_t>(state.range(4));
  const plan::WaveRules rules{state.range(5) != 0, 0, limit, limit};
  const plan::Problem problem = wave_plans::drawProblem(items, bins, relocations, dimensions, 1);
  std::mt19937 rng(1);
  const auto moves =
      wave_plans::greedyPlan(problem, rng, 1000000, static_cast<std::size_t>(state.range(6)));
  if (!moves) {
    state.SkipWithError("no plan");
    return;
  }
  plan::WavedPlan waved;
  for (auto _ : state) {
    waved = plan::scheduleWaves(problem, *moves, rules);
    benchmark::DoNotOptimize(waved.waves);
  }
  state.counters["moves"] = static_cast<double>(moves->size());
  state.counters["waves"] = waved.waves;
  state.counters["bound"] = waved.bounds.lower();
  state.counters["chain"] = waved.bounds.chain;
  state.counters["binLimit"] = waved.bounds.binLimit;
}

BENCHMARK(BM_ScheduleWaves)
    ->ArgNames({"items", "bins", "reloc", "dims", "inout", "transient", "wander"})
    ->Args({5000, 1000, 200, 1, 2, 1, 0})
    ->Args({5000, 1000, 200, 1, 2, 0, 0})
    ->Args({5000, 1000, 200, 1, 0, 1, 0})
    ->Args({5000, 1000, 200, 2, 2, 1, 0})
    ->Args({10000, 2000, 1000, 1, 2, 1, 0})
    ->Args({10000, 2000, 1000, 1, 0, 1, 0})
    ->Args({10000, 2000, 1000, 2, 2, 1, 0})
    ->Args({10000, 2000, 1000, 1, 2, 1, 2000})
    ->Args({10000, 2000, 1000, 1, 2, 0, 2000})
    ->Args({10000, 2000, 1000, 2, 2, 1, 2000})
    ->Args({10000, 2000, 1000, 1, 1, 1, 5000})
    ->Args({20000, 4000, 2000, 1, 2, 1, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
