#include "plan/node_store.h"

#include <algorithm>
#include <cassert>

namespace plan {

namespace {

// SplitMix64's finaliser: a bijective mix of 64 bits.
uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

NodeStore::NodeStore(const Problem &problem)
    : problem_(problem),
      state_(problem),
      seenHere_(static_cast<std::size_t>(problem.itemCount), 0),
      seenThere_(static_cast<std::size_t>(problem.itemCount), 0) {}

uint64_t NodeStore::code(int32_t item, int32_t bin) const {
  return mix64((static_cast<uint64_t>(static_cast<uint32_t>(item)) << 32) |
               static_cast<uint32_t>(bin));
}

int32_t NodeStore::addStart() {
  assert(nodes_.empty());
  Node node;
  node.parent = node.item = node.from = node.to = -1;
  node.g = 0;
  node.h = state_.misplacedCount();
  node.depth = 0;
  node.fingerprint = 0;
  for (int32_t i = 0; i < problem_.itemCount; ++i) node.fingerprint ^= code(i, state_.binOf(i));
  node.sameFingerprint = -1;
  nodes_.push_back(node);
  at_ = 0;
  return 0;
}

int32_t NodeStore::add(const Child &child) {
  assert(at_ == child.parent);
  const Node &parent = nodes_[child.parent];
  const int32_t item = child.item;
  const int32_t from = state_.binOf(item);
  const int32_t to = child.to;
  Node node;
  node.parent = child.parent;
  node.item = item;
  node.from = from;
  node.to = to;
  node.g = parent.g + state_.moveCost(item, from);
  node.h = parent.h - state_.misplacedIn(item, from) + state_.misplacedIn(item, to);
  node.depth = parent.depth + 1;
  node.fingerprint = parent.fingerprint ^ code(item, from) ^ code(item, to);
  node.sameFingerprint = -1;
  nodes_.push_back(node);
  return static_cast<int32_t>(nodes_.size() - 1);
}

void NodeStore::moveTo(int32_t index) {
  if (index == at_) return;
  // Up from the state's node to the common ancestor, undoing; the way down
  // to `index` is collected and redone from the top.
  path_.clear();
  int32_t up = at_;
  int32_t down = index;
  const auto undo = [&] {
    const Node &node = nodes_[up];
    state_.move(node.item, node.from);
    up = node.parent;
  };
  const auto collect = [&] {
    path_.push_back(down);
    down = nodes_[down].parent;
  };
  while (nodes_[up].depth > nodes_[down].depth) undo();
  while (nodes_[down].depth > nodes_[up].depth) collect();
  while (up != down) {
    undo();
    collect();
  }
  stateMoves_ += static_cast<uint64_t>(nodes_[at_].depth - nodes_[up].depth) + path_.size();
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    const Node &node = nodes_[*it];
    state_.move(node.item, node.to);
  }
  at_ = index;
}

void NodeStore::close(int32_t index) {
  Node &node = nodes_[index];
  node.sameFingerprint = closed_.put(node.fingerprint, index, fingerprintOfNode());
}

bool NodeStore::isClosed(const Child &child) {
  assert(at_ == child.parent);
  const int32_t item = child.item;
  const uint64_t fingerprint =
      nodes_[child.parent].fingerprint ^ code(item, state_.binOf(item)) ^ code(item, child.to);
  for (int32_t index = closed_.find(fingerprint, fingerprintOfNode()); index >= 0;
       index = nodes_[index].sameFingerprint) {
    if (sameAssignment(child, index)) return true;
  }
  return false;
}

bool NodeStore::sameAssignment(const Child &child, int32_t other) {
  const int32_t from = state_.binOf(child.item);
  const int32_t h = nodes_[child.parent].h - state_.misplacedIn(child.item, from) +
                    state_.misplacedIn(child.item, child.to);
  if (nodes_[other].h != h) return false;
  // The two sides of the common ancestor: here from the child's parent up,
  // there from `other` up, each bottom first.
  here_.clear();
  there_.clear();
  int32_t a = child.parent;
  int32_t b = other;
  while (nodes_[a].depth > nodes_[b].depth) {
    here_.push_back(a);
    a = nodes_[a].parent;
  }
  while (nodes_[b].depth > nodes_[a].depth) {
    there_.push_back(b);
    b = nodes_[b].parent;
  }
  while (a != b) {
    here_.push_back(a);
    a = nodes_[a].parent;
    there_.push_back(b);
    b = nodes_[b].parent;
  }
  if (++check_ == 0) {
    std::fill(seenHere_.begin(), seenHere_.end(), 0);
    std::fill(seenThere_.begin(), seenThere_.end(), 0);
    check_ = 1;
  }
  // The child's assignment is the state's with the child's move.
  const auto childBin = [&](int32_t i) { return i == child.item ? child.to : state_.binOf(i); };
  // An item moved on the way to `other` is where its last move there put it.
  for (const int32_t n : there_) {
    const int32_t i = nodes_[n].item;
    if (seenThere_[i] == check_) continue;
    seenThere_[i] = check_;
    if (nodes_[n].to != childBin(i)) return false;
  }
  // An item moved on the child's side only is, in `other`, where the
  // ancestor has it: where its first move below the ancestor took it from.
  for (auto it = here_.rbegin(); it != here_.rend(); ++it) {
    const int32_t i = nodes_[*it].item;
    if (seenHere_[i] == check_) continue;
    seenHere_[i] = check_;
    if (seenThere_[i] != check_ && nodes_[*it].from != childBin(i)) return false;
  }
  // The child's own item, moved on neither side, is in the ancestor's bin in
  // `other` and elsewhere in the child.
  return seenThere_[child.item] == check_ || seenHere_[child.item] == check_;
}

std::vector<Move> NodeStore::pathTo(int32_t index) const {
  std::vector<Move> moves;
  for (; nodes_[index].parent >= 0; index = nodes_[index].parent) {
    const Node &node = nodes_[index];
    moves.push_back({node.item, node.from, node.to});
  }
  std::reverse(moves.begin(), moves.end());
  return moves;
}

}  // namespace plan
