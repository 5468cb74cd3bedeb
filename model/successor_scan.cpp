#include "model/successor_scan.h"

#include <cassert>

ExpandedNode::ExpandedNode(const ANode &node, const ANode &goal)
    : bins(node.itemCount),
      loads(node.binCount, 0),
      moves(node.binCount),
      movesAhead(node.binCount),
      binFactors(node.binCount) {
  for (int32_t b = 0; b < node.binCount; ++b) binFactors[b] = binFactor(b);
  for (int32_t i = 0; i < node.itemCount; ++i) {
    const int32_t bin = node.binOf(i);
    assert(bin >= 0 && bin < node.binCount);  // bins 0 to binCount - 1
    assert(node.sizes[i] >= 0);               // sizes are never negative
    bins[i] = bin;
    loads[bin] += node.sizes[i];
    fingerprint ^= itemBinCode(i, bin);
    if (bin != goal.binOf(i)) ++misplaced;
  }
  for (const int32_t load : loads) {
    if (load > kBinCapacity) ++overfullBins;
  }
  // Each bin joins the sets from its own load up.
  maskWords = (node.binCount + 63) / 64;
  fitting.assign(static_cast<std::size_t>(kBinCapacity + 1) * maskWords, 0);
  for (int32_t b = 0; b < node.binCount; ++b) {
    if (loads[b] <= kBinCapacity) {
      fitting[loads[b] * maskWords + bitOf(b) / 64] |= uint64_t{1} << (bitOf(b) % 64);
    }
  }
  for (int32_t r = 1; r <= kBinCapacity; ++r) {
    for (int32_t w = 0; w < maskWords; ++w)
      fitting[r * maskWords + w] |= fitting[(r - 1) * maskWords + w];
  }
}

Successors ANode::successors(const ANode &goal, MultiIndex &registry) const {
  Successors result;
  visitSuccessors(*this, goal, registry,
                  [&result](ANode *next, int32_t cost, Fingerprint, int32_t) {
                    result.nodes.push_back(next);
                    result.costs.push_back(cost);
                  });
  return result;
}
