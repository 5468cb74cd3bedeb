/*
 * Drives the slot table through long random sequences of operations and compares its answers with
 * a plain map, for integer and pointer values under ordinary and crowded hashes. The table is
 * handed slot numbers and a callback that reads a slot's value, so three objects move in step: the
 * values by slot, the table under test, and the map that knows the right answers. Each insert or
 * erase updates all three in a fixed order. Randomness comes from a generator with a fixed seed,
 * passed to whatever draws.
 */
#include "search/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Hashes that send many values to one home, so runs grow long, merge and wrap
// past the end of the table.
struct SixteenPerHome {
  // Sixteen consecutive values share a hash: 32 to 47 all give 2.
  std::size_t operator()(uint64_t value) const { return static_cast<std::size_t>(value >> 4); }
};
struct ElevenHomes {
  // Only 11 different hashes exist, so at the peak of 1200 values about 109 share each one on
  // average.
  std::size_t operator()(uint64_t value) const { return static_cast<std::size_t>(value % 11); }
};

// Small consecutive integers, large round ones and random ones.
std::vector<uint64_t> integerUniverse(std::mt19937_64 &rng) {
  std::unordered_set<uint64_t> values;
  for (uint64_t i = 0; i < 2000; ++i) values.insert(i);
  for (uint64_t i = 1; i <= 2000; ++i) values.insert(i << 20);
  while (values.size() < 8000) values.insert(rng());
  // The all-ones value marks a freed slot in the integer configs, so it must not be drawn as a
  // real value.
  values.erase(~uint64_t{0});
  std::vector<uint64_t> universe(values.begin(), values.end());
  // The set's iteration order depends on the standard library; sorting makes an index drawn from
  // the generator pick the same value everywhere.
  std::sort(universe.begin(), universe.end());
  return universe;
}

// Neighbouring addresses, as nodes come out of an arena.
std::vector<const int64_t *> pointerUniverse(std::mt19937_64 &) {
  // Static, so the addresses outlive this call and are the same for every seed. None is null,
  // which leaves nullptr free to mark a vacant slot.
  static const std::vector<int64_t> storage(8000);
  std::vector<const int64_t *> universe;
  for (const int64_t &cell : storage) universe.push_back(&cell);
  return universe;
}

// Peak must stay well below the size of the universe, about 8000 values, because the test draws
// until it hits a value that is not recorded.
template <typename V, typename H, std::size_t Peak>
struct Config {
  using Value = V;
  using Hash = H;
  static constexpr std::size_t kPeak = Peak;
};

template <std::size_t Peak>
struct IntegerConfig : Config<uint64_t, std::hash<uint64_t>, Peak> {
  static std::vector<uint64_t> universe(std::mt19937_64 &rng) { return integerUniverse(rng); }
  static constexpr uint64_t kVacant = ~uint64_t{0};
};
template <typename Hash, std::size_t Peak>
struct CrowdedConfig : Config<uint64_t, Hash, Peak> {
  static std::vector<uint64_t> universe(std::mt19937_64 &rng) { return integerUniverse(rng); }
  static constexpr uint64_t kVacant = ~uint64_t{0};
};
struct PointerConfig : Config<const int64_t *, std::hash<const int64_t *>, 4500> {
  static std::vector<const int64_t *> universe(std::mt19937_64 &rng) {
    return pointerUniverse(rng);
  }
  static constexpr const int64_t *kVacant = nullptr;
};

struct Integers : IntegerConfig<4500> {};
struct SixteenPerHomeIntegers : CrowdedConfig<SixteenPerHome, 3000> {};
struct ElevenHomesIntegers : CrowdedConfig<ElevenHomes, 1200> {};
struct Pointers : PointerConfig {};

// The container the table serves: each value in a numbered slot, freed slots
// reused in random order. A freed slot reads as a value never stored, so a
// table that kept its number cannot find anything through it.
template <typename Value>
class Slots {
 public:
  explicit Slots(Value vacant) : vacant_(vacant) {}

  uint32_t add(Value value, std::mt19937_64 &rng) {
    uint32_t slot;
    // When freed slots exist, three adds in four reuse one; the rest grow the array, so old and
    // new slot numbers mix.
    if (!free_.empty() && rng() % 4 != 0) {
      const std::size_t at = rng() % free_.size();
      slot = free_[at];
      free_[at] = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(values_.size());
      values_.push_back(vacant_);
    }
    values_[slot] = value;
    return slot;
  }
  // The slot must be in use: freeing it twice would list it twice and later hand it to two values.
  void remove(uint32_t slot) {
    values_[slot] = vacant_;
    free_.push_back(slot);
  }
  // A slot that holds no value, if there is one.
  bool anyFree(std::mt19937_64 &rng, uint32_t &slot) const {
    if (free_.empty()) return false;
    slot = free_[rng() % free_.size()];
    return true;
  }
  void clear() {
    values_.clear();
    free_.clear();
  }

  // The callback keeps a pointer to this object, which must outlive it and stay in place. It sees
  // later changes, and at() throws for a slot past the end, so a number kept across clear() does
  // not pass unnoticed.
  auto valueOf() const {
    return [this](uint32_t slot) -> const Value & { return values_.at(slot); };
  }

 private:
  Value vacant_;
  std::vector<Value> values_;
  std::vector<uint32_t> free_;
};

// The plain method: a map from each recorded value to its slot.
template <typename Value>
class Recorded {
 public:
  // The value must not be recorded yet, or it would stand in order_ twice. The position is taken
  // before the push, so it is the new element's index.
  void add(Value value, uint32_t slot) {
    where_[value] = {slot, order_.size()};
    order_.push_back(value);
  }
  void remove(Value value) {
    const std::size_t at = where_.at(value).second;
    // The last value fills the gap, so removal needs no shifting: taking a from {a, b, c} leaves
    // {c, b}. The erase comes last because, when the value is itself the last one, this line would
    // otherwise insert it again.
    where_[order_.back()].second = at;
    order_[at] = order_.back();
    order_.pop_back();
    where_.erase(value);
  }
  void clear() {
    where_.clear();
    order_.clear();
  }
  bool holds(Value value) const { return where_.count(value) != 0; }
  uint32_t slotOf(Value value) const { return where_.at(value).first; }
  std::size_t size() const { return order_.size(); }
  // Needs at least one recorded value, as the modulus is the size.
  Value any(std::mt19937_64 &rng) const { return order_[rng() % order_.size()]; }
  const std::vector<Value> &values() const { return order_; }

 private:
  std::unordered_map<Value, std::pair<uint32_t, std::size_t>> where_;
  std::vector<Value> order_;
};

// Walks the weights, subtracting each until the draw falls inside one. With {50, 15, 15, 15, 5} a
// draw of 70 becomes 20, then 5, and stops at index 2. The weights must not all be zero.
template <std::size_t N>
std::size_t pick(const std::array<unsigned, N> &weights, std::mt19937_64 &rng) {
  unsigned total = 0;
  for (unsigned weight : weights) total += weight;
  unsigned draw = static_cast<unsigned>(rng() % total);
  std::size_t at = 0;
  while (draw >= weights[at]) draw -= weights[at++];
  return at;
}

template <typename C>
class SlotTableTest : public ::testing::Test {};

using Configs = ::testing::Types<Integers, SixteenPerHomeIntegers, ElevenHomesIntegers, Pointers>;
TYPED_TEST_SUITE(SlotTableTest, Configs);

// Random inserts, lookups and erases against a map from value to slot. The
// table is filled to thousands of values and drained again, three times, and
// cleared once on the way.
TYPED_TEST(SlotTableTest, MatchesMapFromValueToSlot) {
  using Value = typename TypeParam::Value;
  using Table = SlotTable<Value, typename TypeParam::Hash>;
  constexpr uint32_t kNone = Table::kNone;
  constexpr std::size_t kPeak = TypeParam::kPeak;

  for (const uint64_t seed : {11u, 12u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const std::vector<Value> universe = TypeParam::universe(rng);
    Table table;
    Slots<Value> slots(TypeParam::kVacant);
    Recorded<Value> recorded;
    const auto valueOf = slots.valueOf();

    auto absent = [&] {
      Value value;
      do value = universe[rng() % universe.size()];
      while (recorded.holds(value));
      return value;
    };
    // A failed ASSERT inside a lambda returns from the lambda only, so the main loop asks
    // HasFatalFailure() after each operation.
    auto checkSome = [&](int count) {
      for (; count > 0 && recorded.size() != 0; --count) {
        const Value value = recorded.any(rng);
        ASSERT_EQ(table.find(value, valueOf), recorded.slotOf(value));
      }
    };
    auto sweep = [&] {
      for (const Value value : recorded.values()) {
        ASSERT_EQ(table.find(value, valueOf), recorded.slotOf(value)) << "sweep";
      }
    };

    // The order must match the weight arrays below, since pick returns an index into them.
    enum { kInsert, kFindRecorded, kFindAbsent, kErase, kEraseUnrecorded };
    constexpr std::array<unsigned, 5> kFilling = {50, 15, 15, 15, 5};
    constexpr std::array<unsigned, 5> kDraining = {15, 15, 10, 55, 5};
    int cycle = 0;
    bool filling = true;
    bool cleared = false;
    for (long step = 0; cycle < 3; ++step) {
      ASSERT_LT(step, 1000000) << "the table never reached its target size";
      // Two separate thresholds keep each phase long: with a peak of 4500 the table fills to 4500,
      // then drains to 225 before the next cycle starts.
      if (filling && recorded.size() >= kPeak) filling = false;
      if (!filling && recorded.size() <= kPeak / 20) {
        filling = true;
        ++cycle;
      }
      std::size_t op = pick(filling ? kFilling : kDraining, rng);
      // With nothing recorded there is no value to draw, so these two operations become an insert.
      if (recorded.size() == 0 && (op == kFindRecorded || op == kErase)) op = kInsert;
      switch (op) {
        case kInsert: {
          const Value value = absent();
          // The slot gets its value before the table hears of it, so the callback already answers
          // for it during the insert.
          const uint32_t slot = slots.add(value, rng);
          table.insert(slot, value, valueOf);
          recorded.add(value, slot);
          ASSERT_EQ(table.find(value, valueOf), slot) << "step " << step;
          break;
        }
        case kFindRecorded: {
          const Value value = recorded.any(rng);
          ASSERT_EQ(table.find(value, valueOf), recorded.slotOf(value)) << "step " << step;
          break;
        }
        case kFindAbsent:
          ASSERT_EQ(table.find(absent(), valueOf), kNone) << "step " << step;
          break;
        case kErase: {
          const Value value = recorded.any(rng);
          const uint32_t slot = recorded.slotOf(value);
          // The table erases while the slot still reads as the value; only then is the slot
          // vacated. The find below therefore runs against a vacant slot.
          table.erase(slot, value, valueOf);
          slots.remove(slot);
          recorded.remove(value);
          ASSERT_EQ(table.find(value, valueOf), kNone) << "step " << step;
          // An erase can also damage the paths to other values, so a few of those are looked up as
          // well.
          checkSome(3);
          break;
        }
        case kEraseUnrecorded: {
          // A value that is not recorded, with a slot that holds nothing:
          // nothing changes.
          uint32_t slot;
          if (!slots.anyFree(rng, slot)) break;
          table.erase(slot, absent(), valueOf);
          checkSome(3);
          break;
        }
      }
      if (this->HasFatalFailure()) return;
      if (step % 500 == 0) sweep();
      if (!cleared && cycle == 1 && filling && recorded.size() >= kPeak / 2) {
        // Whatever was recorded is gone, and the table works from empty again.
        std::vector<Value> before = recorded.values();
        table.clear();
        slots.clear();
        recorded.clear();
        cleared = true;
        for (const Value value : before) ASSERT_EQ(table.find(value, valueOf), kNone);
      }
      if (this->HasFatalFailure()) return;
    }
    sweep();
    if (this->HasFatalFailure()) return;
  }
}

}  // namespace
