// Problem: a rearrangement of items between capacity-limited bins.
//
// Bins and items are numbered from 0. Every bin has a capacity and every item
// a size in each of `dimensions` dimensions (stored row by row: bin b's
// capacity in dimension d is capacity[b * dimensions + d]). An item starts in
// bin start[i] and should end in bin target[i]; a pinned item never moves,
// so its target is its start. A bin is within capacity when, in every
// dimension, the sizes of the items it holds add up to at most its capacity.
//
// The type holds numbers only: names, file places and messages belong to the
// command line. A Problem handed to the search or the checker must satisfy
// validate(); that is the caller's duty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plan {

using Amount = uint64_t;  // a capacity or a size
// A bin's load: a sum of sizes, which may exceed what an Amount holds.
using Load = unsigned __int128;

struct Problem {
  int32_t dimensions = 1;
  int32_t binCount = 0;
  int32_t itemCount = 0;
  std::vector<Amount> capacity;  // binCount * dimensions
  std::vector<Amount> size;      // itemCount * dimensions
  std::vector<int32_t> start;    // bin of every item at the start
  std::vector<int32_t> target;   // bin of every item at the end
  std::vector<uint8_t> pinned;   // 1 for an item that never moves

  Amount capacityOf(int32_t bin, int32_t dimension) const {
    return capacity[static_cast<std::size_t>(bin) * dimensions + dimension];
  }
  Amount sizeOf(int32_t item, int32_t dimension) const {
    return size[static_cast<std::size_t>(item) * dimensions + dimension];
  }
};

// A bin over capacity in one dimension.
struct Overload {
  int32_t bin;
  int32_t dimension;
  Load load;
  Amount capacity;
};

// The first overloaded (bin, dimension) of `assignment` (bin of every item),
// in order of bin, then dimension; nullopt when every bin is within capacity.
// Every entry of `assignment` must lie in 0 .. binCount - 1.
std::optional<Overload> firstOverload(const Problem &problem,
                                      const std::vector<int32_t> &assignment);

// What is structurally wrong with the numbers, or an empty string: array
// lengths, bins out of range, a pinned item with another target. Capacity is
// not looked at (see firstOverload). Input parsers report their own, more
// precise errors; this guards the library's other callers.
std::string structuralError(const Problem &problem);

// A load in decimal: Load has no stream operator.
std::string toDecimal(Load value);

}  // namespace plan
