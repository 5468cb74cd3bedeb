#include "plan/generate.h"

#include <cstdlib>

namespace plan {

namespace {

// A start load stays below this limit.
constexpr Amount kFillLimit = 100;
constexpr int kFirstSizeChoices = 70;
constexpr int kRedrawSizeChoices = 50;
constexpr int32_t kMostDimensions = 64;
// Draws of (item, bin) for one relocation before it is given up: only a
// problem whose bins are nearly all full gets anywhere near.
constexpr long kMostRelocationDraws = 10'000'000;
// Draws for all relocations together, past the first: bins that are nearly
// all full fail in bounded time however many relocations were asked for.
constexpr long kMostDrawsPerRelocation = 100;

}  // namespace

std::string generateOptionsError(const GenerateOptions &options) {
  if (options.bins < 2) return "--bins must be at least 2";
  if (options.items < 0) return "--items must not be negative";
  if (options.relocations < 0) return "--relocations must not be negative";
  if (options.relocations > 0 && options.items == 0) return "--relocations needs at least one item";
  if (options.relocations / kMostRelocationsPerItem > options.items)
    return "--relocations must be at most --items (" + std::to_string(options.items) + ")";
  if (options.dimensions < 1 || options.dimensions > kMostDimensions)
    return "--dimensions must be from 1 to " + std::to_string(kMostDimensions);
  return "";
}

uint64_t generateBytes(const GenerateOptions &options) {
  const auto items = static_cast<uint64_t>(options.items);
  const auto bins = static_cast<uint64_t>(options.bins);
  const auto dims = static_cast<uint64_t>(options.dimensions);
  // Sizes, start, target and pinned; capacities and loads.
  const uint64_t problem =
      items * (dims * sizeof(Amount) + 2 * sizeof(int32_t) + 1) + bins * dims * 2 * sizeof(Amount);
  // A line per item or bin: ids of 10 digits, sizes of 2 and their commas,
  // held in a string that may have doubled its capacity.
  const uint64_t text = (items + bins) * (80 + 4 * dims);
  return problem + 2 * text;
}

Problem generate(const GenerateOptions &options, std::string &error) {
  const int32_t items = options.items;
  const int32_t bins = options.bins;
  const int32_t dims = options.dimensions;
  Problem problem;
  problem.dimensions = dims;
  problem.binCount = bins;
  problem.itemCount = items;
  problem.capacity.assign(static_cast<std::size_t>(bins) * dims, kGeneratedCapacity);
  problem.size.resize(static_cast<std::size_t>(items) * dims);
  problem.start.resize(items);
  problem.pinned.assign(items, 0);
  std::vector<Amount> loads(static_cast<std::size_t>(bins) * dims, 0);
  const auto load = [&](int32_t bin, int32_t d) -> Amount & {
    return loads[static_cast<std::size_t>(bin) * dims + d];
  };

  std::srand(options.seed);
  // Start bins come from all but the last bin, which stays empty.
  for (int32_t j = 0; j < items; ++j) {
    const int32_t bin = std::rand() % (bins - 1);
    for (int32_t d = 0; d < dims; ++d) {
      Amount size = static_cast<Amount>(std::rand() % kFirstSizeChoices);
      while (load(bin, d) + size >= kFillLimit)
        size = static_cast<Amount>(std::rand() % kRedrawSizeChoices);
      problem.size[static_cast<std::size_t>(j) * dims + d] = size;
      load(bin, d) += size;
    }
    problem.start[j] = bin;
  }

  problem.target = problem.start;
  const auto fitsEverywhere = [&](int32_t item, int32_t bin) {
    for (int32_t d = 0; d < dims; ++d) {
      if (load(bin, d) + problem.sizeOf(item, d) > kGeneratedCapacity) return false;
    }
    return true;
  };
  const long mostDraws = kMostRelocationDraws + kMostDrawsPerRelocation * options.relocations;
  long allDraws = 0;
  for (int32_t r = 0; r < options.relocations; ++r) {
    int32_t item = 0;
    int32_t bin = 0;
    long draws = 0;
    do {
      if (++draws > kMostRelocationDraws || ++allDraws > mostDraws) {
        error = "relocation " + std::to_string(r + 1) + " found no bin with room after " +
                std::to_string(draws > kMostRelocationDraws ? draws - 1 : allDraws - 1) +
                (draws > kMostRelocationDraws ? " draws" : " draws in all");
        return problem;
      }
      item = std::rand() % items;
      bin = std::rand() % bins;
    } while (!fitsEverywhere(item, bin));
    for (int32_t d = 0; d < dims; ++d) {
      load(bin, d) += problem.sizeOf(item, d);
      load(problem.target[item], d) -= problem.sizeOf(item, d);
    }
    problem.target[item] = bin;
  }
  error.clear();
  return problem;
}

}  // namespace plan
