// Helpers shared by the tests: nodes built from plain vectors, assignments
// read back as vectors, weighted random choices, and capture of what a
// standard stream is sent.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/anode.h"
#include "model/arena.h"

using Assignment = std::vector<int32_t>;

// A copy of `values` in the node arena, so it lives as long as the nodes.
inline int32_t *arenaInts(const std::vector<int32_t> &values) {
  int32_t *array = nodeArena().makeInts(values.size());
  std::copy(values.begin(), values.end(), array);
  return array;
}

// A node over a fresh copy of `bins`, in the node arena.
inline ANode *arenaNode(const int32_t *sizes, int32_t binCount, const Assignment &bins,
                        int32_t movedItem = -1, int32_t movedTo = -1) {
  return nodeArena().make<ANode>(arenaInts(bins), sizes, static_cast<int32_t>(bins.size()),
                                 binCount, movedItem, movedTo);
}

// The node's assignment as read through binOf.
inline Assignment assignmentOf(const ANode &node) {
  Assignment bins(node.itemCount);
  for (int32_t i = 0; i < node.itemCount; ++i) bins[i] = node.binOf(i);
  return bins;
}

// An index into `weights`, drawn in proportion to the weights: how the
// random operation sequences choose their next operation.
template <std::size_t N>
std::size_t pickWeighted(const std::array<unsigned, N> &weights, std::mt19937 &rng) {
  unsigned total = 0;
  for (unsigned weight : weights) total += weight;
  unsigned draw = rng() % total;
  std::size_t at = 0;
  while (draw >= weights[at]) draw -= weights[at++];
  return at;
}

// Collects what is written to `stream` while it lives.
class CapturedStream {
 public:
  explicit CapturedStream(std::ostream &stream) : stream_(stream) {
    saved_ = stream_.rdbuf(buffer_.rdbuf());
  }
  ~CapturedStream() { stream_.rdbuf(saved_); }
  CapturedStream(const CapturedStream &) = delete;
  CapturedStream &operator=(const CapturedStream &) = delete;

  std::string text() const { return buffer_.str(); }

 private:
  std::ostream &stream_;
  std::ostringstream buffer_;
  std::streambuf *saved_;
};
