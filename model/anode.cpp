#include "model/anode.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "model/arena.h"
#include "model/line_output.h"

namespace {

// Scratch loads for isValid. It grows to the largest bin count seen, so a
// process that checks problems of several sizes never writes past its end.
std::vector<int32_t> binLoads;

}  // namespace

ANode::ANode(int32_t *bins, const int32_t *sizes, int32_t itemCount, int32_t binCount,
             int32_t movedItem, int32_t movedTo)
    : bins(bins),
      sizes(sizes),
      binCount(binCount),
      itemCount(itemCount),
      g(9999),
      f(0),
      isStart(false),
      parent(nullptr),
      movedItem(movedItem),
      movedTo(movedTo) {}

uint32_t ANode::stateHash() const {
  uint32_t sum = 0;
  for (int32_t i = 0; i < itemCount; ++i) sum += static_cast<uint32_t>(binOf(i));
  return sum;
}

bool ANode::equals(const ANode &other) const {
  for (int32_t i = 0; i < itemCount; ++i) {
    if (binOf(i) != other.binOf(i)) return false;
  }
  return true;
}

int32_t ANode::misplacedCount(const ANode &goal) const {
  int32_t count = 0;
  for (int32_t i = 0; i < itemCount; ++i) {
    if (binOf(i) != goal.binOf(i)) ++count;
  }
  return count;
}

bool ANode::isValid() const {
  if (binLoads.size() < static_cast<std::size_t>(binCount)) binLoads.resize(binCount);
  std::fill_n(binLoads.begin(), binCount, 0);
  for (int32_t i = 0; i < itemCount; ++i) {
    int32_t &load = binLoads[binOf(i)];
    load += sizes[i];
    if (load > kBinCapacity) return false;
  }
  return true;
}

void ANode::print() const {
  std::string line = "node: ";
  char digits[16];
  for (int32_t i = 0; i < itemCount; ++i) {
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, binOf(i));
    line.append(digits, end);
    line += " ,";
  }
  writeLine(line);
}

Successors ANode::successors(const ANode &goal, MultiIndex &registry) {
  Successors result;
  int32_t *childBins = nullptr;
  for (int32_t i = 0; i < itemCount; ++i) {
    const int32_t current = binOf(i);
    // Taking an item out of its goal bin costs double.
    const int32_t cost = goal.binOf(i) == current ? 2 : 1;
    for (int32_t b = 0; b < binCount; ++b) {
      if (b == current) continue;

      // Turn this node, in place, into a view of the candidate: fold its own
      // move into the shared array, then apply the candidate move there.
      const int32_t savedMovedItem = movedItem;
      int32_t savedMovedSlot = 0;
      if (savedMovedItem >= 0) {
        savedMovedSlot = bins[savedMovedItem];
        bins[savedMovedItem] = movedTo;
      }
      movedItem = -1;
      const int32_t savedBin = bins[i];
      bins[i] = b;

      ANode *existing = registry.findEqual(static_cast<int32_t>(stateHash()), *this);
      if (existing != nullptr) {
        result.nodes.push_back(existing);
        result.costs.push_back(cost);
      }

      // Restore in reverse order, so that i == savedMovedItem comes back too.
      bins[i] = savedBin;
      if (savedMovedItem >= 0) bins[savedMovedItem] = savedMovedSlot;
      movedItem = savedMovedItem;

      if (existing == nullptr) {
        if (childBins == nullptr) {
          childBins = nodeArena().makeInts(itemCount);
          for (int32_t k = 0; k < itemCount; ++k) childBins[k] = binOf(k);
        }
        // Only a node within capacity is kept, so only that one takes arena
        // memory; the check itself needs just the node's fields.
        const ANode candidate(childBins, sizes, itemCount, binCount, i, b);
        if (candidate.isValid()) {
          ANode *child = nodeArena().make<ANode>(candidate);
          registry.insert(static_cast<int32_t>(child->stateHash()), child);
          result.nodes.push_back(child);
          result.costs.push_back(cost);
        }
      }
    }
  }
  // Candidates were appended first to last; the lists run last to first.
  std::reverse(result.nodes.begin(), result.nodes.end());
  std::reverse(result.costs.begin(), result.costs.end());
  return result;
}
