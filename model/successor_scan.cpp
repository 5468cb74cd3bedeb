#include "model/successor_scan.h"

ExpandedNode::ExpandedNode(const ANode &node, const ANode &goal)
    : bins(node.itemCount),
      loads(node.binCount, 0),
      moves(node.binCount),
      movesAhead(node.binCount) {
  for (int32_t i = 0; i < node.itemCount; ++i) {
    const int32_t bin = node.binOf(i);
    bins[i] = bin;
    loads[bin] += node.sizes[i];
    fingerprint ^= itemBinCode(i, bin);
    if (bin != goal.binOf(i)) ++misplaced;
  }
  for (const int32_t load : loads) {
    if (load > kBinCapacity) ++overfullBins;
  }
}
