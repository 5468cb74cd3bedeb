#include "model/multi_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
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
// will do; the degenerate ones push the index into its rare cases.
struct Keying {
  const char *name;
  Fingerprint (*of)(const ANode &node);
  // True when `of` is fingerprintOf, so the overloads without a fingerprint
  // may be mixed in.
  bool plain;
};

const Keying kKeyings[] = {
    {"Fingerprint", [](const ANode &node) { return fingerprintOf(node); }, true},
    // Seven keys in all: distinct assignments share keys and homes, so
    // lookups must tell them apart by their nodes, along long runs.
    {"SharedKeys",
     [](const ANode &node) -> Fingerprint {
       return fingerprintOf(node) % 7 * 0x2545f4914f6cdd1dULL;
     },
     false},
    // Keys from the top of the range: entries crowd the end of the table and
    // their runs wrap around to its start.
    {"KeysAtTheEnd",
     [](const ANode &node) -> Fingerprint { return fingerprintOf(node) | 0xfffff00000000000ULL; },
     false},
    // Top 32 bits all zero, the key that marks an empty slot: stored as 1.
    {"ZeroKey",
     [](const ANode &node) -> Fingerprint { return fingerprintOf(node) & 0xffffffffULL; }, false},
};

void PrintTo(const Keying &keying, std::ostream *os) { *os << keying.name; }

// The plain method: a list of node entries, searched by assignment in
// insertion order.
class BagModel {
 public:
  void insert(ANode *node) {
    std::vector<ANode *> &group = groups_[assignmentOf(*node)];
    group.push_back(node);
    ++size_;
  }
  void clear() {
    groups_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }

  // The node findEqual must return for a probe with this assignment: the
  // first entry inserted that holds it.
  ANode *first(const Assignment &assignment) const {
    auto it = groups_.find(assignment);
    return it == groups_.end() ? nullptr : it->second.front();
  }

 private:
  std::map<Assignment, std::vector<ANode *>> groups_;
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
  // Looks `probe` up and checks the answer against `model`.
  ::testing::AssertionResult check(const MultiIndex &index, const BagModel &model,
                                   const ANode &probe) {
    const ANode *expected = model.first(assignmentOf(probe));
    const ANode *found = find(index, probe);
    if (found == expected) return ::testing::AssertionSuccess();
    if (expected == nullptr) return ::testing::AssertionFailure() << "found an assignment not held";
    if (found == nullptr) return ::testing::AssertionFailure() << "missed a held assignment";
    return ::testing::AssertionFailure() << "returned another entry than the first inserted";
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
    const auto moved = static_cast<int32_t>(rng() % kItems);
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

// Random inserts and lookups; the bag is filled to thousands of entries, so
// that the table doubles many times, cleared on the way and filled again.
// Every lookup must return the first entry inserted with the probe's
// assignment, through every growth.
TEST_P(MultiIndexTest, MatchesBagOfNodes) {
  const Keying &keying = GetParam();
  for (const uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Pool pool(seed);
    Calls calls(keying, rng);
    ScratchProbe scratch;
    MultiIndex index(seed == 1 ? 16 : 1000);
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
    auto sweep = [&] {
      for (const ANode *node : pool.representatives) {
        ASSERT_TRUE(calls.check(index, model, *node)) << "sweep";
      }
    };

    enum { kInsert, kLookupThenInsert, kFind };
    constexpr std::array<unsigned, 3> kWeights = {45, 25, 30};
    bool cleared = false;
    for (long step = 0; model.size() < 6000; ++step) {
      switch (pickWeighted(kWeights, rng)) {
        case kInsert: {
          ANode *node = pool.any(rng);
          calls.insert(index, node);
          model.insert(node);
          break;
        }
        case kLookupThenInsert: {
          // As the registry does: insert what a lookup did not find, here
          // with other lookups and inserts in between.
          ANode *node = pool.any(rng);
          ASSERT_TRUE(calls.check(index, model, *node)) << "step " << step;
          if (calls.find(index, *node) != nullptr) break;
          for (unsigned other = rng() % 4; other > 0; --other) {
            ASSERT_TRUE(calls.check(index, model, probe())) << "step " << step;
          }
          if (rng() % 2 == 0) {
            ANode *another = pool.any(rng);
            calls.insert(index, another);
            model.insert(another);
          }
          calls.insert(index, node);
          model.insert(node);
          ASSERT_TRUE(calls.check(index, model, *node)) << "step " << step;
          break;
        }
        case kFind:
          ASSERT_TRUE(calls.check(index, model, probe())) << "step " << step;
          break;
      }
      ASSERT_EQ(index.size(), model.size()) << "step " << step;
      ASSERT_EQ(index.empty(), model.size() == 0) << "step " << step;
      if (step % 1000 == 0) sweep();
      if (!cleared && model.size() >= 2000) {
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

    // forEach visits the node of every entry once.
    std::map<const ANode *, std::size_t> visited;
    index.forEach([&](ANode *node) { ++visited[node]; });
    std::size_t entries = 0;
    for (const auto &[node, count] : visited) entries += count;
    EXPECT_EQ(entries, index.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Keyings, MultiIndexTest, ::testing::ValuesIn(kKeyings),
                         [](const auto &info) { return std::string(info.param.name); });

// findOrInsert does in one walk what a lookup followed, on a miss, by an
// insert does: the same node comes back, and make() runs exactly on misses,
// while the index grows several times.
TEST(MultiIndexFindOrInsertTest, MatchesLookupThenInsert) {
  std::mt19937 rng(31);
  MultiIndex combined;
  MultiIndex separate;
  for (int step = 0; step < 30000; ++step) {
    Assignment bins = randomAssignment(rng);
    const ANode probe(bins.data(), itemSizes(), kItems, kBins, -1, -1);
    const Fingerprint fingerprint = fingerprintOf(probe);
    if (rng() % 8 == 0) {
      ASSERT_EQ(combined.findEqual(fingerprint, probe), separate.findEqual(fingerprint, probe));
      continue;
    }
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
    ASSERT_EQ(combined.size(), separate.size()) << "step " << step;
  }
  EXPECT_GT(combined.size(), 1000u);
}

}  // namespace
