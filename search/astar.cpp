#include "search/astar.h"

#include <string>

#include "model/line_output.h"
#include "model/successor_scan.h"

// Defined in this order so that they are built in this order and torn down
// in the reverse one: the registry before the two sets built over it.
PriorityQueue<ANode *, unsigned int> openList;
// Room for the nodes of a default search (500 items, 100 bins) without
// growing: 2^18 slots, 3 MiB.
MultiIndex nodeRegistry(std::size_t{1} << 18);
NodeSet openIndex(nodeRegistry, 1);
NodeSet closedSet(nodeRegistry, 2);

namespace {

constexpr unsigned int kProgressInterval = 1000;

void writeProgress(unsigned int expansions) {
  writeLine("expansion: " + std::to_string(expansions) + " open size " +
            std::to_string(openList.size()) + " close size " + std::to_string(closedSet.size()));
}

}  // namespace

void addToOpenIndex(ANode *node) { openIndex.insert(node); }

bool isInOpen(const ANode *node) { return openIndex.contains(*node); }

void removeFromOpenIndex(const ANode *node) { openIndex.eraseEqual(*node); }

ANode *popBest() {
  ANode *node = openList.top();
  openList.pop();
  removeFromOpenIndex(node);
  return node;
}

void expand(ANode *current, const ANode *goal) {
  // Each successor is relaxed as soon as it is generated. That is the order
  // of the successor list, and relaxing one never changes how a later one is
  // found or made. Every successor is the registry's node for its
  // assignment.
  visitSuccessors(*current, *goal, nodeRegistry,
                  [current](ANode *n, int32_t cost, Fingerprint fingerprint, int32_t h) {
                    if (closedSet.containsRegistered(fingerprint, *n)) return;
                    const bool inOpen = openIndex.containsRegistered(fingerprint, *n);
                    const int32_t newG = current->g + cost;
                    if (inOpen && newG >= n->g) return;
                    n->parent = current;
                    n->g = newG;
                    n->f = n->g + (newG + 4 * h);
                    const auto priority = static_cast<unsigned int>(n->f);
                    if (inOpen) {
                      openList.update(n, priority);
                    } else {
                      openList.push(n, priority);
                      openIndex.insertRegistered(n);
                    }
                  });
}

ANode *aStar(ANode *start, const ANode *goal) {
  start->f = 0;
  start->g = 0;
  start->isStart = true;
  openList.push(start, 0);
  addToOpenIndex(start);

  unsigned int expansions = 0;
  while (!openList.empty()) {
    ANode *current = popBest();
    if (current->equals(*goal)) {
      writeLine("Solution found!");
      writeProgress(expansions);
      return current;
    }
    expand(current, goal);
    closedSet.insert(current);
    ++expansions;
    if (expansions % kProgressInterval == 0) writeProgress(expansions);
  }
  return nullptr;
}

void resetSearchState() {
  // The sets before the registry they mark the nodes of.
  openList.clear();
  openIndex.clear();
  closedSet.clear();
  nodeRegistry.clear();
}
