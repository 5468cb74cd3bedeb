// Benchmarks for the planner's search on generated problems: items / bins /
// relocations / dimensions. Each reports the expansions, the nodes made, and
// the bytes the search's tables held at their peak, per expansion.
//
//   ./build-bench/bench/plan_bench --benchmark_filter=BM_PlanSearch/10000
#include <benchmark/benchmark.h>

#include <string>

#include "plan/generate.h"
#include "plan/search.h"

namespace {

void BM_PlanSearch(benchmark::State &state) {
  plan::GenerateOptions options;
  options.items = static_cast<int32_t>(state.range(0));
  options.bins = static_cast<int32_t>(state.range(1));
  options.relocations = static_cast<int32_t>(state.range(2));
  options.dimensions = static_cast<int32_t>(state.range(3));
  options.seed = 1;
  std::string error;
  const plan::Problem problem = plan::generate(options, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  plan::SearchResult result;
  for (auto _ : state) {
    result = plan::solve(problem, {});
    benchmark::DoNotOptimize(result.moves.data());
  }
  state.counters["expansions"] = static_cast<double>(result.expansions);
  state.counters["nodes"] = static_cast<double>(result.generated);
  state.counters["moves"] = static_cast<double>(result.moves.size());
  state.counters["bytes_per_expansion"] =
      result.expansions == 0 ? 0.0 : static_cast<double>(result.peakBytes) / result.expansions;
  state.counters["peak_MB"] = static_cast<double>(result.peakBytes) / 1e6;
}

BENCHMARK(BM_PlanSearch)
    ->Args({500, 100, 5, 1})
    ->Args({500, 100, 5, 2})
    ->Args({2000, 400, 100, 1})
    ->Args({2000, 400, 100, 2})
    ->Args({5000, 1000, 200, 1})
    ->Args({5000, 1000, 200, 2})
    ->Args({10000, 2000, 1000, 1})
    ->Args({10000, 2000, 1000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
