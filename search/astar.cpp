#include "search/astar.h"

#include <string>

#include "model/line_output.h"

// Defined in this order so that they are built in this order and torn down
// in the reverse one.
PriorityQueue<ANode *, unsigned int> openList;
MultiIndex openIndex;
MultiIndex closedSet;
MultiIndex nodeRegistry;

namespace {

constexpr unsigned int kProgressInterval = 1000;

int32_t keyOf(const ANode *node) { return static_cast<int32_t>(node->stateHash()); }

void writeProgress(unsigned int expansions) {
  writeLine("expansion: " + std::to_string(expansions) + " open size " +
            std::to_string(openList.size()) + " close size " + std::to_string(closedSet.size()));
}

}  // namespace

void addToOpenIndex(ANode *node) { openIndex.insert(keyOf(node), node); }

bool isInOpen(const ANode *node) { return openIndex.findEqual(keyOf(node), *node) != nullptr; }

void removeFromOpenIndex(const ANode *node) { openIndex.eraseEqual(keyOf(node), *node); }

ANode *popBest() {
  ANode *node = openList.top();
  openList.pop();
  removeFromOpenIndex(node);
  return node;
}

void expand(ANode *current, const ANode *goal) {
  Successors next = current->successors(*goal, nodeRegistry);
  for (std::size_t k = 0; k < next.nodes.size(); ++k) {
    ANode *n = next.nodes[k];
    if (closedSet.findEqual(keyOf(n), *n) != nullptr) continue;
    const bool inOpen = isInOpen(n);
    const int32_t newG = current->g + next.costs[k];
    if (inOpen && newG >= n->g) continue;
    n->parent = current;
    n->g = newG;
    const int32_t h = n->misplacedCount(*goal);
    n->f = n->g + (newG + 4 * h);
    if (inOpen) {
      openList.update(n, static_cast<unsigned int>(n->f));
    } else {
      openList.push(n, static_cast<unsigned int>(n->f));
      addToOpenIndex(n);
    }
  }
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
    closedSet.insert(keyOf(current), current);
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
