#include "model/multi_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/anode.h"
#include "model/arena.h"
#include "model/fingerprint.h"
#include "tests/test_support.h"

namespace {

constexpr int32_t kItems = 7;
constexpr int32_t kBins = 4;

const int32_t *itemSizes() {
  static const int32_t *sizes = arenaInts(std::vector<int32_t>(kItems, 10));
  return sizes;
}

Assignment randomAssignment(std::mt19937 &rng) {
  Assignment bins(kItems);
  for (int32_t &bin : bins) bin = static_cast<int32_t>(rng() % kBins);
  return bins;
}

// Nodes laid out as successor generation lays them out: each parent array is
// shared by the node over it and by its one-move neighbours. Here the moves
// also include each item's own bin, which reads the parent's assignment
// through a move, and the parent's assignment also gets a node over an array
// of its own. So most assignments are held by several distinct nodes, reached
// through different arrays and moves.
struct Pool {
  std::vector<ANode *> nodes;
  // One node for each distinct assignment among `nodes`.
  std::vector<ANode *> representatives;

  explicit Pool(uint32_t seed) {
    std::mt19937 rng(seed);
    std::map<Assignment, ANode *> seen;
    auto add = [&](ANode *node) {
      nodes.push_back(node);
      if (seen.emplace(assignmentOf(*node), node).second) representatives.push_back(node);
    };
    for (int parent = 0; parent < 200; ++parent) {
      const Assignment bins = randomAssignment(rng);
      int32_t *shared = arenaInts(bins);
      add(nodeArena().make<ANode>(shared, itemSizes(), kItems, kBins, -1, -1));
      for (int32_t item = 0; item < kItems; ++item) {
        for (int32_t bin = 0; bin < kBins; ++bin) {
          add(nodeArena().make<ANode>(shared, itemSizes(), kItems, kBins, item, bin));
        }
      }
      add(arenaNode(itemSizes(), kBins, bins));
    }
  }

  ANode *any(std::mt19937 &rng) const { return nodes[rng() % nodes.size()]; }
};

// How the test derives a node's fingerprint. Any function of the assignment
// will do; the degenerate ones push the index into its rare paths.
struct Keying {
  const char *name;
  Fingerprint (*of)(const ANode &node);
  // True when `of` is fingerprintOf, so the overloads without a fingerprint
  // may be mixed in.
  bool plain;
};

constexpr Fingerprint kShardBits = 0xf000000000000000ULL;

const Keying kKeyings[] = {
    {"Fingerprint", [](const ANode &node) { return fingerprintOf(node); }, true},
    // Every entry in one shard, which then grows many times over.
    {"OneShard", [](const ANode &node) { return fingerprintOf(node) & ~kShardBits; }, false},
    // Seven keys per shard, one of them all zero bits: distinct assignments
    // share keys and homes, so lookups must distinguish them by the nodes.
    {"SharedKeys",
     [](const ANode &node) {
       const Fingerprint fingerprint = fingerprintOf(node);
       const Fingerprint key = fingerprint % 7 * 0x12345678;
       return (fingerprint & kShardBits) | key << 29;
     },
     false},
    // Keys from the top quarter of the range: entries crowd the end of each
    // shard's array and their runs wrap around to its start.
    {"KeysAtTheEnd",
     [](const ANode &node) {
       const Fingerprint fingerprint = fingerprintOf(node);
       const Fingerprint key = (fingerprint & 0x1fffffff) | 0x60000000;
       return (fingerprint & kShardBits) | key << 29;
     },
     false},
};

void PrintTo(const Keying &keying, std::ostream *os) { *os << keying.name; }

// The plain method: a bag of node entries, searched by assignment.
//
// When entries with equal assignments are erased, the index may remove any
// of them, so the model then only knows which entries may still be held.
class BagModel {
 public:
  void insert(ANode *node) {
    Group &group = groups_[assignmentOf(*node)];
    group.possible.push_back({node});
    ++group.count;
    ++size_;
    inserted_.push_back(node);
  }

  void erase(const Assignment &assignment) {
    auto it = groups_.find(assignment);
    if (it == groups_.end()) return;
    Group &group = it->second;
    const bool oneEntry =
        std::all_of(group.possible.begin(), group.possible.end(),
                    [&](const Entry &entry) { return entry == group.possible[0]; });
    if (group.exact && oneEntry) {
      group.possible.pop_back();
    } else {
      group.exact = false;
    }
    --size_;
    if (--group.count == 0) groups_.erase(it);
  }

  void clear() {
    groups_.clear();
    inserted_.clear();
    size_ = 0;
  }

  // A node whose assignment is held, or nullptr when the bag is empty.
  ANode *anyHeld(std::mt19937 &rng) {
    while (!inserted_.empty()) {
      const std::size_t at = rng() % inserted_.size();
      ANode *node = inserted_[at];
      if (count(assignmentOf(*node)) != 0) return node;
      inserted_[at] = inserted_.back();
      inserted_.pop_back();
    }
    return nullptr;
  }

  std::size_t size() const { return size_; }

  std::size_t count(const Assignment &assignment) const {
    auto it = groups_.find(assignment);
    return it == groups_.end() ? 0 : it->second.count;
  }

  // True when `node` itself may be one of the entries.
  bool mayHold(const ANode *node) const {
    auto it = groups_.find(assignmentOf(*node));
    return it != groups_.end() &&
           std::any_of(it->second.possible.begin(), it->second.possible.end(),
                       [&](const Entry &entry) { return entry.node == node; });
  }

  // Whether `found` is an acceptable findEqual result for a probe holding
  // `assignment`.
  ::testing::AssertionResult checkFound(const Assignment &assignment, const ANode *found) const {
    auto it = groups_.find(assignment);
    if (it == groups_.end()) {
      if (found == nullptr) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "found a node for an assignment not held";
    }
    if (found == nullptr) {
      return ::testing::AssertionFailure() << "missed all " << it->second.count << " entries";
    }
    if (assignmentOf(*found) != assignment) {
      return ::testing::AssertionFailure() << "returned a node with another assignment";
    }
    const auto &possible = it->second.possible;
    if (std::none_of(possible.begin(), possible.end(),
                     [&](const Entry &entry) { return entry.node == found; })) {
      return ::testing::AssertionFailure() << "returned a node that is not an entry";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  struct Entry {
    ANode *node;
    bool operator==(const Entry &) const = default;
  };
  struct Group {
    // Exactly the entries while `exact`; afterwards every one that may be held.
    std::vector<Entry> possible;
    std::size_t count = 0;
    bool exact = true;
  };
  std::map<Assignment, Group> groups_;
  std::vector<ANode *> inserted_;  // every node inserted since the last clear
  std::size_t size_ = 0;
};

// Calls an index through either overload.
class Calls {
 public:
  Calls(const Keying &keying, std::mt19937 &rng) : keying_(keying), rng_(rng) {}

  void insert(MultiIndex &index, ANode *node) {
    if (usePlain()) {
      index.insert(node);
    } else {
      index.insert(keying_.of(*node), node);
    }
  }
  ANode *find(const MultiIndex &index, const ANode &probe) {
    return usePlain() ? index.findEqual(probe) : index.findEqual(keying_.of(probe), probe);
  }
  void erase(MultiIndex &index, const ANode &probe) {
    if (usePlain()) {
      index.eraseEqual(probe);
    } else {
      index.eraseEqual(keying_.of(probe), probe);
    }
  }
  // Looks `probe` up and checks the answer against `model`.
  ::testing::AssertionResult check(const MultiIndex &index, const BagModel &model,
                                   const ANode &probe) {
    return model.checkFound(assignmentOf(probe), find(index, probe));
  }

 private:
  bool usePlain() { return keying_.plain && rng_() % 2 == 0; }
  const Keying &keying_;
  std::mt19937 &rng_;
};

// A probe that is not an entry: a view over scratch bins, as successor
// generation looks candidates up. Its assignment is often held by the index.
class ScratchProbe {
 public:
  ScratchProbe() : bins_(kItems), node_(bins_.data(), itemSizes(), kItems, kBins, -1, -1) {}

  const ANode &like(const ANode &other, std::mt19937 &rng) {
    // `other`'s assignment, stored differently: one item is read through a
    // move, over another bin in the array.
    const int32_t moved = static_cast<int32_t>(rng() % kItems);
    for (int32_t item = 0; item < kItems; ++item) bins_[item] = other.binOf(item);
    node_.bins = bins_.data();
    node_.movedItem = moved;
    node_.movedTo = bins_[moved];
    bins_[moved] = static_cast<int32_t>((bins_[moved] + 1 + rng() % (kBins - 1)) % kBins);
    return node_;
  }
  const ANode &random(std::mt19937 &rng) {
    bins_ = randomAssignment(rng);
    node_.bins = bins_.data();
    node_.movedItem = -1;
    node_.movedTo = -1;
    return node_;
  }

 private:
  std::vector<int32_t> bins_;
  ANode node_;
};

class MultiIndexTest : public ::testing::TestWithParam<Keying> {};

// Random inserts, lookups and erases; the bag is filled to thousands of
// entries (every shard grows several times) and drained again, three times,
// and cleared once on the way.
TEST_P(MultiIndexTest, MatchesBagOfNodes) {
  const Keying &keying = GetParam();
  for (const uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Pool pool(seed);
    Calls calls(keying, rng);
    ScratchProbe scratch;
    MultiIndex index;
    BagModel model;

    auto probe = [&]() -> const ANode & {
      switch (rng() % 3) {
        case 0:
          return *pool.any(rng);
        case 1:
          return scratch.like(*pool.any(rng), rng);
        default:
          return scratch.random(rng);
      }
    };
    auto checkFind = [&](const ANode &node) { return calls.check(index, model, node); };
    auto sweep = [&] {
      for (const ANode *node : pool.representatives) {
        ASSERT_TRUE(checkFind(*node)) << "sweep";
      }
    };

    enum { kInsert, kLookupThenInsert, kFind, kErase };
    constexpr std::array<unsigned, 4> kFilling = {45, 20, 25, 10};
    constexpr std::array<unsigned, 4> kDraining = {10, 5, 25, 60};
    constexpr std::size_t kPeak = 4000;
    int cycle = 0;
    bool filling = true;
    bool cleared = false;
    for (long step = 0; cycle < 3; ++step) {
      ASSERT_LT(step, 500000) << "the bag never reached its target size";
      if (filling && model.size() >= kPeak) filling = false;
      if (!filling && model.size() <= kPeak / 20) {
        filling = true;
        ++cycle;
      }
      switch (pickWeighted(filling ? kFilling : kDraining, rng)) {
        case kInsert: {
          ANode *node = pool.any(rng);
          calls.insert(index, node);
          model.insert(node);
          break;
        }
        case kLookupThenInsert: {
          // As the registry does: insert what a lookup did not find, here with
          // other lookups, inserts and erases in between.
          ANode *node = pool.any(rng);
          ANode *found = calls.find(index, *node);
          ASSERT_TRUE(model.checkFound(assignmentOf(*node), found)) << "step " << step;
          if (found != nullptr) break;
          for (unsigned other = rng() % 4; other > 0; --other) {
            ASSERT_TRUE(checkFind(probe())) << "step " << step;
          }
          switch (rng() % 4) {
            case 0: {
              ANode *another = pool.any(rng);
              calls.insert(index, another);
              model.insert(another);
              break;
            }
            case 1: {
              ANode *another = model.anyHeld(rng);
              if (another == nullptr) break;
              calls.erase(index, *another);
              model.erase(assignmentOf(*another));
              break;
            }
          }
          calls.insert(index, node);
          model.insert(node);
          ASSERT_TRUE(checkFind(*node)) << "step " << step;
          break;
        }
        case kFind:
          ASSERT_TRUE(checkFind(probe())) << "step " << step;
          break;
        case kErase: {
          ANode *held = rng() % 3 != 0 ? model.anyHeld(rng) : nullptr;
          const ANode &node = held == nullptr  ? probe()
                              : rng() % 2 == 0 ? *held
                                               : scratch.like(*held, rng);
          const Assignment assignment = assignmentOf(node);
          calls.erase(index, node);
          model.erase(assignment);
          if (model.count(assignment) == 0) {
            ASSERT_EQ(calls.find(index, node), nullptr) << "step " << step;
          }
          break;
        }
      }
      ASSERT_EQ(index.size(), model.size()) << "step " << step;
      ASSERT_EQ(index.empty(), model.size() == 0) << "step " << step;
      if (step % 1000 == 0) sweep();
      if (!cleared && cycle == 1 && filling && model.size() >= kPeak / 2) {
        index.clear();
        model.clear();
        cleared = true;
        ASSERT_TRUE(index.empty());
        sweep();
      }
      if (HasFatalFailure()) return;
    }
    sweep();
    if (HasFatalFailure()) return;
  }
}

// The host's nodes, one per assignment, as the registry holds them.
class Registered {
 public:
  ANode *nodeFor(const ANode &node) const {
    auto it = nodes_.find(assignmentOf(node));
    return it == nodes_.end() ? nullptr : it->second;
  }
  void add(ANode *node) {
    nodes_[assignmentOf(*node)] = node;
    added_.push_back(node);
  }
  void remove(const ANode &node) { nodes_.erase(assignmentOf(node)); }
  std::size_t size() const { return nodes_.size(); }

  // A registered node, or nullptr when there is none.
  ANode *any(std::mt19937 &rng) {
    while (!added_.empty()) {
      const std::size_t at = rng() % added_.size();
      ANode *node = added_[at];
      if (nodeFor(*node) == node) return node;
      added_[at] = added_.back();
      added_.pop_back();
    }
    return nullptr;
  }

 private:
  std::map<Assignment, ANode *> nodes_;
  std::vector<ANode *> added_;
};

// Two subsets over a host that holds one node per assignment, as the open
// and closed sets sit over the node registry. Each subset is given the host's
// own nodes (held as marks on the host's slots) and other nodes (held in
// slots of its own) while the host grows, shrinks (moving marked slots) and
// grows again. After each stage one subset is cleared, which must leave the
// other's marks alone.
TEST_P(MultiIndexTest, SubsetsMatchBagsWhileHostChanges) {
  const Keying &keying = GetParam();
  for (const uint32_t seed : {3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Pool pool(seed);
    Calls calls(keying, rng);
    ScratchProbe scratch;
    MultiIndex host;
    MultiIndex first(host);
    MultiIndex second(host);
    MultiIndex *const subsets[] = {&first, &second};
    Registered registered;
    BagModel held[2];

    auto checkHost = [&](const ANode &probe) -> ::testing::AssertionResult {
      if (calls.find(host, probe) == registered.nodeFor(probe)) {
        return ::testing::AssertionSuccess();
      }
      return ::testing::AssertionFailure() << "the host returned the wrong node";
    };
    auto checkSubset = [&](int s, const ANode &probe) {
      return calls.check(*subsets[s], held[s], probe);
    };
    auto probe = [&]() -> const ANode & {
      return rng() % 2 == 0 ? *pool.any(rng) : scratch.like(*pool.any(rng), rng);
    };
    auto sweep = [&] {
      for (const ANode *node : pool.representatives) {
        ASSERT_TRUE(checkHost(*node)) << "sweep";
        ASSERT_TRUE(checkSubset(0, *node)) << "sweep";
        ASSERT_TRUE(checkSubset(1, *node)) << "sweep";
      }
    };
    auto clearSubset = [&](int s) {
      subsets[s]->clear();
      held[s].clear();
      ASSERT_EQ(subsets[s]->size(), 0u);
      ASSERT_TRUE(subsets[s]->empty());
      ASSERT_EQ(host.size(), registered.size());
      sweep();
    };

    enum { kRegister, kHostNode, kOtherNode, kFind, kErase, kHostFind, kHostErase };
    constexpr std::array<unsigned, 7> kHostGrows = {40, 15, 8, 15, 12, 10, 3};
    constexpr std::array<unsigned, 7> kHostShrinks = {3, 20, 4, 15, 5, 10, 30};
    constexpr long kStageSteps[] = {20000, 4000, 12000};
    for (int stage = 0; stage < 3; ++stage) {
      const auto &weights = stage == 1 ? kHostShrinks : kHostGrows;
      for (long step = 0; step < kStageSteps[stage]; ++step) {
        const int s = static_cast<int>(rng() % 2);
        MultiIndex &subset = *subsets[s];
        switch (pickWeighted(weights, rng)) {
          case kRegister: {
            // Subset lookups, which walk the host, come between the host's
            // lookup and its insert.
            ANode *node = pool.any(rng);
            ANode *found = calls.find(host, *node);
            ASSERT_EQ(found, registered.nodeFor(*node)) << "step " << step;
            if (found != nullptr) break;
            for (unsigned other = rng() % 3; other > 0; --other) {
              ASSERT_TRUE(checkSubset(s, probe())) << "step " << step;
            }
            calls.insert(host, node);
            registered.add(node);
            // The lookup for a node the host has just taken in.
            for (int t = 0; t < 2; ++t) {
              const ANode *got = subsets[t]->findEqualJustInserted(keying.of(*node), *node);
              ASSERT_TRUE(held[t].checkFound(assignmentOf(*node), got)) << "step " << step;
            }
            ASSERT_EQ(calls.find(host, *node), node) << "step " << step;
            break;
          }
          case kHostNode: {
            // Held as a mark, or in an own slot if the node is marked already.
            ANode *node = registered.nodeFor(*pool.any(rng));
            if (node == nullptr) break;
            calls.insert(subset, node);
            held[s].insert(node);
            break;
          }
          case kOtherNode: {
            // A node the host does not hold, though it may hold its assignment.
            ANode *node = pool.any(rng);
            if (registered.nodeFor(*node) == node) break;
            calls.insert(subset, node);
            held[s].insert(node);
            break;
          }
          case kFind:
            ASSERT_TRUE(checkSubset(s, probe())) << "step " << step;
            break;
          case kErase: {
            ANode *entry = rng() % 2 == 0 ? held[s].anyHeld(rng) : nullptr;
            const ANode &node = entry == nullptr ? probe()
                                : rng() % 2 == 0 ? *entry
                                                 : scratch.like(*entry, rng);
            const Assignment assignment = assignmentOf(node);
            calls.erase(subset, node);
            held[s].erase(assignment);
            if (held[s].count(assignment) == 0) {
              ASSERT_EQ(calls.find(subset, node), nullptr) << "step " << step;
            }
            break;
          }
          case kHostFind:
            ASSERT_TRUE(checkHost(probe())) << "step " << step;
            break;
          case kHostErase: {
            // Only a node that neither subset can hold.
            ANode *entry = registered.any(rng);
            if (entry == nullptr || held[0].mayHold(entry) || held[1].mayHold(entry)) break;
            const ANode &node = rng() % 2 == 0 ? *entry : scratch.like(*entry, rng);
            calls.erase(host, node);
            registered.remove(node);
            ASSERT_EQ(calls.find(host, node), nullptr) << "step " << step;
            break;
          }
        }
        ASSERT_EQ(host.size(), registered.size()) << "step " << step;
        for (int t = 0; t < 2; ++t) {
          ASSERT_EQ(subsets[t]->size(), held[t].size()) << "step " << step;
          ASSERT_EQ(subsets[t]->empty(), held[t].size() == 0) << "step " << step;
        }
        if (step % 1000 == 0) sweep();
        if (HasFatalFailure()) return;
      }
      clearSubset(stage % 2);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(MultiIndexSubsetTest, HostTakesTwoSubsets) {
  MultiIndex host;
  MultiIndex first(host);
  MultiIndex second(host);
  EXPECT_THROW(MultiIndex third(host), std::logic_error);
  EXPECT_THROW(MultiIndex nested(first), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(Keyings, MultiIndexTest, ::testing::ValuesIn(kKeyings),
                         [](const auto &info) { return std::string(info.param.name); });

// findOrInsert does in one walk what a lookup followed, on a miss, by an
// insert does: the same node comes back, and make() runs exactly on misses.
// Erases and lookups of other assignments in between move slots and the
// remembered end of the last walk; the index grows several times.
TEST(MultiIndexFindOrInsertTest, MatchesLookupThenInsert) {
  std::mt19937 rng(31);
  MultiIndex combined;
  MultiIndex separate;
  for (int step = 0; step < 30000; ++step) {
    Assignment bins = randomAssignment(rng);
    const ANode probe(bins.data(), itemSizes(), kItems, kBins, -1, -1);
    const Fingerprint fingerprint = fingerprintOf(probe);
    switch (rng() % 8) {
      case 0:
        combined.eraseEqual(fingerprint, probe);
        separate.eraseEqual(fingerprint, probe);
        break;
      case 1:
        ASSERT_EQ(combined.findEqual(fingerprint, probe), separate.findEqual(fingerprint, probe));
        break;
      default: {
        ANode *expected = separate.findEqual(fingerprint, probe);
        bool made = false;
        ANode *got = combined.findOrInsert(fingerprint, probe, [&] {
          made = true;
          return arenaNode(itemSizes(), kBins, bins);
        });
        if (expected != nullptr) {
          ASSERT_EQ(got, expected) << "step " << step;
          ASSERT_FALSE(made) << "step " << step;
        } else {
          ASSERT_TRUE(made) << "step " << step;
          ASSERT_EQ(assignmentOf(*got), bins) << "step " << step;
          separate.insert(fingerprint, got);
        }
        ASSERT_EQ(combined.findEqual(fingerprint, probe), got) << "step " << step;
      }
    }
    ASSERT_EQ(combined.size(), separate.size()) << "step " << step;
  }
  EXPECT_GT(combined.size(), 1000u);
}

}  // namespace
