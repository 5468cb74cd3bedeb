#include "search/astar.h"

#include <string>

#include "model/line_output.h"
#include "model/successor_scan.h"

// Defined in this order so that they are built in this order and torn down
// in the reverse one: the registry before the two indexes built over it.
PriorityQueue<ANode *, unsigned int> openList;
MultiIndex nodeRegistry;
// Every open or closed node but the start is also in the registry, so these
// two keep their entries as marks on the registry's slots where they can.
MultiIndex openIndex(nodeRegistry);
MultiIndex closedSet(nodeRegistry);

namespace {

constexpr unsigned int kProgressInterval = 1000;

void writeProgress(unsigned int expansions) {
  writeLine("expansion: " + std::to_string(expansions) + " open size " +
            std::to_string(openList.size()) + " close size " + std::to_string(closedSet.size()));
}

}  // namespace

void addToOpenIndex(ANode *node) { openIndex.insert(node); }

bool isInOpen(const ANode *node) { return openIndex.findEqual(*node) != nullptr; }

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
  // found or made.
  visitSuccessors(
      *current, *goal, nodeRegistry,
      [current](ANode *n, int32_t cost, Fingerprint fingerprint, int32_t h, bool created) {
        // A node that the registry has just made carries no marks yet, so
        // for it the indexes look only at their own entries, the nodes
        // outside the registry such as the start.
        const bool closed = (created ? closedSet.findEqualJustInserted(fingerprint, *n)
                                     : closedSet.findEqual(fingerprint, *n)) != nullptr;
        if (closed) return;
        const bool inOpen = (created ? openIndex.findEqualJustInserted(fingerprint, *n)
                                     : openIndex.findEqual(fingerprint, *n)) != nullptr;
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
          if (created) {
            openIndex.insertJustInserted(fingerprint, n);
          } else {
            openIndex.insert(fingerprint, n);
          }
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
  openList.clear();
  openIndex.clear();
  closedSet.clear();
  nodeRegistry.clear();
}
