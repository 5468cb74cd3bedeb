/*
 * Runs a best-first search from a start assignment to a goal, moving one item to another bin per
 * step. The open list, kept sorted by priority, decides what is expanded next, while hash indexes
 * over the open, closed and registered nodes answer whether an assignment is already known. The
 * list and its index must change together, or expand would misjudge which nodes are waiting.
 * Parent links set during expansion are later walked backwards to print the path.
 */
#include "tests/reference_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/line_output.h"

namespace {

int32_t keyOf(const ANode &node) { return static_cast<int32_t>(node.stateHash()); }

void writeProgress(unsigned expansions, std::size_t open, std::size_t closed) {
  writeLine("expansion: " + std::to_string(expansions) + " open size " + std::to_string(open) +
            " close size " + std::to_string(closed));
}

}  // namespace

// Different assignments can share a 32-bit key, so equals decides among the entries of one key;
// null means no match.
ANode *ReferenceSearch::find(const Index &index, const ANode &probe) {
  auto [it, end] = index.equal_range(keyOf(probe));
  for (; it != end; ++it) {
    if (it->second->equals(probe)) return it->second;
  }
  return nullptr;
}

void ReferenceSearch::erase(Index &index, const ANode &probe) {
  auto [it, end] = index.equal_range(keyOf(probe));
  for (; it != end; ++it) {
    if (it->second->equals(probe)) {
      index.erase(it);
      return;
    }
  }
}

// Inserts before the first strictly greater priority, so equal ones leave in arrival order:
// pushing 5 into 3, 5, 8 gives 3, 5, 5, 8.
void ReferenceSearch::push(ANode *node, unsigned priority) {
  auto it = openList_.begin();
  while (it != openList_.end() && !(priority < it->second)) ++it;
  openList_.emplace(it, node, priority);
}

void ReferenceSearch::update(ANode *node, unsigned priority) {
  for (auto &element : openList_) {
    if (element.first == node) {
      element.second = priority;
      break;
    }
  }
  // List sort is stable, so elements of equal priority keep their relative order.
  openList_.sort([](const auto &a, const auto &b) { return a.second < b.second; });
}

Successors ReferenceSearch::successors(const ANode &node, const ANode &goal) {
  Successors result;
  int32_t *childBins = nullptr;
  // The candidate is a view over a scratch copy of the node's assignment,
  // changed in place for each candidate move and restored after it.
  std::vector<int32_t> scratch(node.itemCount);
  for (int32_t k = 0; k < node.itemCount; ++k) scratch[k] = node.binOf(k);
  const ANode candidate(scratch.data(), node.sizes, node.itemCount, node.binCount, -1, -1);
  for (int32_t i = 0; i < node.itemCount; ++i) {
    const int32_t current = node.binOf(i);
    // Moving an item out of the bin the goal wants it in costs 2, any other move 1.
    const int32_t cost = goal.binOf(i) == current ? 2 : 1;
    for (int32_t b = 0; b < node.binCount; ++b) {
      if (b == current) continue;
      scratch[i] = b;
      ANode *existing = find(registry_, candidate);
      scratch[i] = current;

      if (existing != nullptr) {
        // Inserting at the front reverses the generation order, which decides ties when expand
        // pushes nodes of equal priority.
        result.nodes.insert(result.nodes.begin(), existing);
        result.costs.insert(result.costs.begin(), cost);
        continue;
      }
      // The base array is allocated at most once per call, on the first unregistered move, and
      // shared by the new children, which differ only in the i and b passed.
      if (childBins == nullptr) {
        childBins = nodeArena().makeInts(node.itemCount);
        for (int32_t k = 0; k < node.itemCount; ++k) childBins[k] = node.binOf(k);
      }
      ANode *child =
          nodeArena().make<ANode>(childBins, node.sizes, node.itemCount, node.binCount, i, b);
      if (!child->isValid()) continue;
      registry_.emplace(keyOf(*child), child);
      result.nodes.insert(result.nodes.begin(), child);
      result.costs.insert(result.costs.begin(), cost);
    }
  }
  return result;
}

void ReferenceSearch::queueStart(ANode *start) {
  start->f = 0;
  start->g = 0;
  start->isStart = true;
  push(start, 0);
  openIndex_.emplace(keyOf(*start), start);
}

ANode *ReferenceSearch::popBest() {
  // The list must not be empty; run checks this before each call.
  ANode *node = openList_.front().first;
  openList_.pop_front();
  erase(openIndex_, *node);
  return node;
}

void ReferenceSearch::expand(ANode *current, const ANode *goal) {
  Successors next = successors(*current, *goal);
  for (std::size_t k = 0; k < next.nodes.size(); ++k) {
    ANode *n = next.nodes[k];
    // A closed node is never reopened, even when reached at a lower cost.
    if (find(closedSet_, *n) != nullptr) continue;
    const bool inOpen = find(openIndex_, *n) != nullptr;
    const int32_t newG = current->g + next.costs[k];
    if (inOpen && newG >= n->g) continue;
    n->parent = current;
    n->g = newG;
    // The path cost counts twice: with newG 3 and 2 misplaced, f is 3 + (3 + 8) = 14.
    n->f = n->g + (newG + 4 * n->misplacedCount(*goal));
    if (inOpen) {
      update(n, static_cast<unsigned>(n->f));
    } else {
      push(n, static_cast<unsigned>(n->f));
      openIndex_.emplace(keyOf(*n), n);
    }
    relaxations.push_back({assignmentOf(*n), n->g, n->f, inOpen});
  }
}

void ReferenceSearch::close(ANode *current) { closedSet_.emplace(keyOf(*current), current); }

ANode *ReferenceSearch::run(ANode *start, const ANode *goal) {
  queueStart(start);
  unsigned expansions = 0;
  while (!openList_.empty()) {
    ANode *current = popBest();
    // The goal is tested when popped, not when generated, so its own expansion is not counted.
    if (current->equals(*goal)) {
      writeLine("Solution found!");
      writeProgress(expansions, openSize(), closedSize());
      return current;
    }
    expand(current, goal);
    close(current);
    ++expansions;
    if (expansions % 1000 == 0) writeProgress(expansions, openSize(), closedSize());
  }
  return nullptr;
}

void referenceReport(ReferenceSearch &search, ANode *start, const ANode *goal) {
  start->print();
  goal->print();
  writeLine("Starting A*");
  const ANode *node = search.run(start, goal);
  if (node == nullptr) {
    writeLine("No solution found!");
    return;
  }
  // Counts printed nodes from goal back to start, both included, so a path of 3 moves gives 4.
  int lines = 0;
  for (;; node = node->parent) {
    node->print();
    ++lines;
    if (node->isStart) break;
  }
  writeLine("Lines: " + std::to_string(lines));
}
