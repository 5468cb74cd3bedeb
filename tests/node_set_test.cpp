// NodeSet against a plain bag of entries by assignment, over a registry that
// holds one node per assignment, as the open index and the closed set sit
// over the node registry.
#include "search/node_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/anode.h"
#include "model/fingerprint.h"
#include "model/multi_index.h"
#include "tests/test_support.h"

namespace {

constexpr int32_t kItems = 5;
constexpr int32_t kBins = 3;

const int32_t *itemSizes() {
  static const int32_t *sizes = arenaInts(std::vector<int32_t>(kItems, 10));
  return sizes;
}

Assignment randomAssignment(std::mt19937 &rng) {
  Assignment bins(kItems);
  for (int32_t &bin : bins) bin = static_cast<int32_t>(rng() % kBins);
  return bins;
}

// The plain method: how many entries hold each assignment.
class CountModel {
 public:
  void insert(const ANode &node) {
    ++counts_[assignmentOf(node)];
    ++size_;
  }
  void erase(const ANode &probe) {
    auto it = counts_.find(assignmentOf(probe));
    if (it == counts_.end()) return;
    if (--it->second == 0) counts_.erase(it);
    --size_;
  }
  bool contains(const ANode &probe) const { return counts_.count(assignmentOf(probe)) != 0; }
  void clear() {
    counts_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::map<Assignment, std::size_t> counts_;
  std::size_t size_ = 0;
};

// Two sets over one registry, given registered nodes (kept as marks), nodes
// outside the registry with the same assignments, and nodes entered twice;
// looked up by the nodes themselves and by views over other arrays; erased,
// and each cleared in turn, which must leave the other's marks alone.
TEST(NodeSetTest, MatchesCountsOfAssignments) {
  std::mt19937 rng(5);
  MultiIndex registry;
  NodeSet first(registry, 1);
  NodeSet second(registry, 2);
  NodeSet *const sets[] = {&first, &second};
  CountModel models[2];
  std::map<Assignment, ANode *> registered;
  std::vector<ANode *> outside;  // nodes the registry does not hold
  Assignment scratch(kItems);
  ANode view(scratch.data(), itemSizes(), kItems, kBins, -1, -1);

  // A node: registered (made on first sight), or one outside the registry.
  auto anyNode = [&]() -> ANode * {
    const Assignment bins = randomAssignment(rng);
    if (rng() % 4 == 0) {
      outside.push_back(arenaNode(itemSizes(), kBins, bins));
      return outside.back();
    }
    ANode *&node = registered[bins];
    if (node == nullptr) {
      node = arenaNode(itemSizes(), kBins, bins);
      registry.insert(node);
    }
    return node;
  };
  // A probe: a node, or a view of one's assignment over another array.
  auto anyProbe = [&]() -> const ANode & {
    ANode *node = anyNode();
    if (rng() % 2 == 0) return *node;
    const Assignment bins = assignmentOf(*node);
    std::copy(bins.begin(), bins.end(), scratch.begin());
    return view;
  };

  enum { kInsert, kInsertRegistered, kContains, kContainsRegistered, kErase };
  constexpr std::array<unsigned, 5> kWeights = {20, 20, 25, 15, 20};
  for (int round = 0; round < 4; ++round) {
    for (int step = 0; step < 4000; ++step) {
      const int s = static_cast<int>(rng() % 2);
      NodeSet &set = *sets[s];
      CountModel &model = models[s];
      switch (pickWeighted(kWeights, rng)) {
        case kInsert: {
          ANode *node = anyNode();
          set.insert(node);
          model.insert(*node);
          break;
        }
        case kInsertRegistered: {
          ANode *node = anyNode();
          if (registry.findEqual(*node) != node ||
              set.containsRegistered(fingerprintOf(*node), *node)) {
            break;
          }
          set.insertRegistered(node);
          model.insert(*node);
          break;
        }
        case kContains: {
          const ANode &probe = anyProbe();
          ASSERT_EQ(set.contains(probe), model.contains(probe)) << "step " << step;
          break;
        }
        case kContainsRegistered: {
          ANode *node = anyNode();
          if (registry.findEqual(*node) != node) break;
          ASSERT_EQ(set.containsRegistered(fingerprintOf(*node), *node), model.contains(*node))
              << "step " << step;
          break;
        }
        case kErase: {
          const ANode &probe = anyProbe();
          set.eraseEqual(probe);
          model.erase(probe);
          break;
        }
      }
      for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(sets[t]->size(), models[t].size()) << "step " << step;
        ASSERT_EQ(sets[t]->empty(), models[t].size() == 0) << "step " << step;
      }
    }
    const int s = round % 2;
    sets[s]->clear();
    models[s].clear();
    ASSERT_TRUE(sets[s]->empty());
    for (const auto &[bins, node] : registered) {
      ASSERT_EQ(node->marks & (s + 1), 0) << "a mark outlived its set's clear";
      ASSERT_EQ(sets[1 - s]->contains(*node), models[1 - s].contains(*node));
    }
  }
  EXPECT_GT(outside.size(), 1000u);
}

}  // namespace
