// generate: a random problem drawn the way binmoves draws its own.
//
// Every bin has capacity 100 in every dimension. Each item goes into a bin
// drawn from all but the last, and each of its sizes is drawn from 0 to 69,
// then redrawn from 0 to 49 while its bin would reach 100 in that dimension.
// The target moves `relocations` random items to random bins, each drawn
// again, item then bin, until the item fits the bin in every dimension.
// Draws come from the C library's rand, seeded with `seed`; with the
// defaults the problem is the one binmoves draws at clock `seed`.
#pragma once

#include <cstdint>
#include <string>

#include "plan/problem.h"

namespace plan {

struct GenerateOptions {
  int32_t items = 500;
  int32_t bins = 100;
  int32_t relocations = 5;
  int32_t dimensions = 1;
  unsigned int seed = 0;
};

inline constexpr Amount kGeneratedCapacity = 100;

// The most relocations per item: a relocation moves one random item, so
// more of them than items only moves some again, and the cap keeps the time
// the draws take tied to the size of the problem.
inline constexpr int32_t kMostRelocationsPerItem = 1;

// What is wrong with the options (a bin count below 2, a negative count,
// more relocations than items, ...), or an empty string.
std::string generateOptionsError(const GenerateOptions &options);

// At most the bytes generate and the problem's JSON text (as binmoves-plan
// writes it) take together, for refusing a problem too large to hold before
// allocating it.
uint64_t generateBytes(const GenerateOptions &options);

// The options must pass generateOptionsError. A relocation that finds no
// fitting bin after many draws is given up, and `error` says so; so are the
// relocations together after 10^7 draws more than 100 per relocation.
Problem generate(const GenerateOptions &options, std::string &error);

}  // namespace plan
