// The wave scheduler written plainly, to check plan/waves.cpp against: per-bin
// arrays, a std::vector of points and one segment tree per bin and
// dimension, start loads over every bin, and the chain bound as rounds that
// recompute every value from the round before until none changes.
#include "tests/reference_waves.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "plan/wave_exact.h"
#include "plan/wave_state.h"

namespace reference_waves {

using plan::Amount;
using plan::kExactWaveMoves;
using plan::Load;
using plan::Move;
using plan::Problem;
using plan::WaveBounds;
using plan::WavedPlan;
using plan::WaveRules;
using plan::WaveState;

namespace {

using Signed = __int128;  // a load with adds that may be negative on the way

int32_t ceilDiv(int64_t value, int64_t divisor) {
  return static_cast<int32_t>((value + divisor - 1) / divisor);
}

// The bin or zone that the group rule keeps group-mates apart in.
int32_t unitOf(const Problem &problem, int32_t bin) {
  return problem.spreadZone && !problem.zone.empty() ? problem.zone[bin] : bin;
}

// Whether items a and b, not the same, are of one group.
bool mates(const Problem &problem, int32_t a, int32_t b) {
  return a != b && !problem.group.empty() && problem.group[a] >= 0 &&
         problem.group[a] == problem.group[b];
}

// Each move's neighbours among the moves of its item: the one before and the
// one after, or -1.
struct ItemLinks {
  std::vector<int32_t> previous;
  std::vector<int32_t> next;
};

ItemLinks itemLinks(const Problem &problem, const std::vector<Move> &plan) {
  const auto n = static_cast<int32_t>(plan.size());
  ItemLinks links{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
  std::vector<int32_t> last(problem.itemCount, -1);
  for (int32_t m = 0; m < n; ++m) {
    const int32_t item = plan[m].item;
    links.previous[m] = last[item];
    if (last[item] >= 0) links.next[last[item]] = m;
    last[item] = m;
  }
  return links;
}

// The rules of the chain bound (see waves.h): earliest(m) for every move, and
// the first moves that must come before a move for its destination to have
// room.
class Earliest {
 public:
  Earliest(const Problem &problem, const std::vector<Move> &plan, const ItemLinks &links,
           bool transient)
      : problem_(problem),
        plan_(plan),
        links_(links),
        transient_(transient),
        earliest_(plan.size(), 1),
        relief_(problem.binCount),
        startLoad_(static_cast<std::size_t>(problem.binCount) * problem.dimensions, 0),
        deficit_(problem.dimensions) {
    const int32_t dims = problem.dimensions;
    for (int32_t i = 0; i < problem.itemCount; ++i) {
      for (int32_t d = 0; d < dims; ++d)
        startLoad_[static_cast<std::size_t>(problem.start[i]) * dims + d] += problem.sizeOf(i, d);
    }
    for (std::size_t m = 0; m < plan.size(); ++m) {
      if (links.previous[m] < 0) relief_[plan[m].from].push_back(static_cast<int32_t>(m));
    }
    // Rounds that each compute every value from the values of the round
    // before, with the relief lists sorted by those: each round only raises
    // values that are already lower bounds, so the rounds stop at the least
    // values that satisfy every rule.
    for (;;) {
      sortRelief();
      std::vector<int32_t> next = earliest_;
      for (std::size_t m = 0; m < plan.size(); ++m) {
        int32_t &value = next[m];
        if (links.previous[m] >= 0) value = std::max(value, earliest_[links.previous[m]] + 1);
        value = std::max(value, roomBound(static_cast<int32_t>(m), nullptr));
        for (const int32_t f : mateFirstMoves(static_cast<int32_t>(m)))
          value = std::max(value, earliest_[f] + (transient_ ? 1 : 0));
      }
      if (next == earliest_) break;
      earliest_ = next;
    }
  }

  const std::vector<int32_t> &values() const { return earliest_; }

  // How many moves, at least, follow each move along chains of the rules'
  // dependencies, itself included: a priority for the scheduler.
  std::vector<int32_t> tails() const {
    std::vector<int32_t> order(plan_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return earliest_[a] > earliest_[b]; });
    std::vector<int32_t> tail(plan_.size(), 1);
    std::vector<int32_t> needed;
    for (const int32_t m : order) {
      if (links_.next[m] >= 0) tail[m] = std::max(tail[m], tail[links_.next[m]] + 1);
      needed.clear();
      roomBound(m, &needed);
      for (const int32_t f : mateFirstMoves(m)) needed.push_back(f);
      for (const int32_t x : needed) {
        // Only dependencies that raise earliest: they form no cycle.
        if (earliest_[x] < earliest_[m]) tail[x] = std::max(tail[x], tail[m] + 1);
      }
    }
    return tail;
  }

 private:
  // Every bin's relief list by ascending earliest, then plan order.
  void sortRelief() {
    for (auto &moves : relief_) {
      std::sort(moves.begin(), moves.end(), [&](int32_t a, int32_t b) {
        return earliest_[a] != earliest_[b] ? earliest_[a] < earliest_[b] : a < b;
      });
    }
  }

  // The first moves of the other items of m's item's group that start in the
  // bin (zone) that m enters: m runs after each of them under
  // make-before-break, and no earlier without.
  std::vector<int32_t> mateFirstMoves(int32_t m) const {
    std::vector<int32_t> first;
    const int32_t unit = unitOf(problem_, plan_[m].to);
    for (std::size_t x = 0; x < plan_.size(); ++x) {
      const int32_t other = plan_[x].item;
      if (links_.previous[x] < 0 && mates(problem_, plan_[m].item, other) &&
          unitOf(problem_, problem_.start[other]) == unit)
        first.push_back(static_cast<int32_t>(x));
    }
    return first;
  }

  // The least wave that move m can run in for its destination to have room,
  // from the current values; 1 when the room needs no move first. The moves
  // it needs first go to `needed` when given.
  int32_t roomBound(int32_t m, std::vector<int32_t> *needed) const {
    const Move &move = plan_[m];
    const int32_t dims = problem_.dimensions;
    const int32_t b = move.to;
    const bool startedHere = problem_.start[move.item] == b;
    std::vector<Signed> &deficit = deficit_;
    bool any = false;
    for (int32_t d = 0; d < dims; ++d) {
      const Signed size = problem_.sizeOf(move.item, d);
      deficit[d] = static_cast<Signed>(startLoad_[static_cast<std::size_t>(b) * dims + d]) -
                   (startedHere ? size : 0) + size - static_cast<Signed>(problem_.capacityOf(b, d));
      any = any || deficit[d] > 0;
    }
    if (!any) return 1;
    for (const int32_t x : relief_[b]) {
      const int32_t item = plan_[x].item;
      if (item == move.item) continue;
      if (needed != nullptr) needed->push_back(x);
      bool covered = true;
      for (int32_t d = 0; d < dims; ++d) {
        deficit[d] -= problem_.sizeOf(item, d);
        covered = covered && deficit[d] <= 0;
      }
      if (covered) return earliest_[x] + (transient_ ? 1 : 0);
    }
    return 1;  // not enough room even then: the plan was not valid
  }

  const Problem &problem_;
  const std::vector<Move> &plan_;
  const ItemLinks &links_;
  bool transient_;
  std::vector<int32_t> earliest_;
  std::vector<std::vector<int32_t>> relief_;  // per bin: first moves of the items that start there
  std::vector<Load> startLoad_;
  mutable std::vector<Signed> deficit_;  // scratch of roomBound, per dimension
};

WaveBounds boundsFrom(const Problem &problem, const std::vector<Move> &plan, const WaveRules &rules,
                      const std::vector<int32_t> &earliest) {
  WaveBounds bounds;
  for (const int32_t value : earliest) bounds.chain = std::max(bounds.chain, value);
  if (rules.maxIn != 0 || rules.maxOut != 0) {
    std::vector<int64_t> ins(problem.binCount, 0);
    std::vector<int64_t> outs(problem.binCount, 0);
    for (const Move &move : plan) {
      ++ins[move.to];
      ++outs[move.from];
    }
    for (int32_t b = 0; b < problem.binCount; ++b) {
      if (rules.maxIn != 0)
        bounds.binLimit = std::max(bounds.binLimit, ceilDiv(ins[b], rules.maxIn));
      if (rules.maxOut != 0)
        bounds.binLimit = std::max(bounds.binLimit, ceilDiv(outs[b], rules.maxOut));
    }
  }
  if (rules.maxMoves != 0)
    bounds.moveLimit = ceilDiv(static_cast<int64_t>(plan.size()), rules.maxMoves);
  return bounds;
}

// Values at points 0 .. n - 1 with two operations on prefixes: add to every
// point up to `last`, and the largest value up to `last`. A segment tree whose
// nodes keep the adds made to their whole range, so nothing is pushed down.
class PrefixMax {
 public:
  explicit PrefixMax(const std::vector<Signed> &values)
      : n_(static_cast<int32_t>(values.size())), max_(4 * values.size()), add_(4 * values.size()) {
    build(1, 0, n_ - 1, values);
  }
  void add(int32_t last, Signed delta) { add(1, 0, n_ - 1, last, delta); }
  Signed max(int32_t last) const { return max(1, 0, n_ - 1, last); }

 private:
  void build(int32_t node, int32_t lo, int32_t hi, const std::vector<Signed> &values) {
    if (lo == hi) {
      max_[node] = values[lo];
      return;
    }
    const int32_t mid = (lo + hi) / 2;
    build(2 * node, lo, mid, values);
    build(2 * node + 1, mid + 1, hi, values);
    max_[node] = std::max(max_[2 * std::size_t(node)], max_[2 * std::size_t(node) + 1]);
  }
  void add(int32_t node, int32_t lo, int32_t hi, int32_t last, Signed delta) {
    if (hi <= last) {
      add_[node] += delta;
      max_[node] += delta;
      return;
    }
    const int32_t mid = (lo + hi) / 2;
    add(2 * node, lo, mid, last, delta);
    if (last > mid) add(2 * node + 1, mid + 1, hi, last, delta);
    max_[node] =
        std::max(max_[2 * std::size_t(node)], max_[2 * std::size_t(node) + 1]) + add_[node];
  }
  Signed max(int32_t node, int32_t lo, int32_t hi, int32_t last) const {
    if (hi <= last) return max_[node];
    const int32_t mid = (lo + hi) / 2;
    Signed best = max(2 * node, lo, mid, last);
    if (last > mid) best = std::max(best, max(2 * node + 1, mid + 1, hi, last));
    return best + add_[node];
  }

  int32_t n_;
  std::vector<Signed> max_;
  std::vector<Signed> add_;
};

// The loads that the moves not scheduled yet, replayed in plan order from the
// current assignment, give every bin: for bin b and dimension d, point j is
// b's load after the first j of the plan's moves that touch b (those already
// scheduled count from the start). The scheduler takes a move early only when
// the moves before it in plan order that touch its destination still find
// room with the item there, so the moves left stay valid one at a time and
// the first of them always fits in a wave of its own.
class PendingProfile {
 public:
  PendingProfile(const Problem &problem, const std::vector<Move> &plan)
      : dims_(problem.dimensions), eventFrom_(plan.size()), eventTo_(plan.size()) {
    const auto bins = static_cast<std::size_t>(problem.binCount);
    std::vector<std::vector<Signed>> points(bins * dims_);
    std::vector<Signed> load(bins * dims_, 0);
    for (int32_t i = 0; i < problem.itemCount; ++i) {
      for (int32_t d = 0; d < dims_; ++d) load[index(problem.start[i], d)] += problem.sizeOf(i, d);
    }
    for (std::size_t k = 0; k < load.size(); ++k) points[k].push_back(load[k]);
    for (std::size_t m = 0; m < plan.size(); ++m) {
      const Move &move = plan[m];
      eventFrom_[m] = static_cast<int32_t>(points[index(move.from, 0)].size()) - 1;
      eventTo_[m] = static_cast<int32_t>(points[index(move.to, 0)].size()) - 1;
      for (int32_t d = 0; d < dims_; ++d) {
        const Signed size = problem.sizeOf(move.item, d);
        load[index(move.from, d)] -= size;
        load[index(move.to, d)] += size;
        points[index(move.from, d)].push_back(load[index(move.from, d)]);
        points[index(move.to, d)].push_back(load[index(move.to, d)]);
      }
    }
    trees_.reserve(points.size());
    for (const auto &values : points) trees_.emplace_back(values);
  }

  // Whether move m, taken now, leaves room for the moves before it.
  bool fits(const Problem &problem, const Move &move, int32_t m) const {
    for (int32_t d = 0; d < dims_; ++d) {
      const Signed top = trees_[index(move.to, d)].max(eventTo_[m]) + problem.sizeOf(move.item, d);
      if (top > static_cast<Signed>(problem.capacityOf(move.to, d))) return false;
    }
    return true;
  }

  void take(const Problem &problem, const Move &move, int32_t m) {
    for (int32_t d = 0; d < dims_; ++d) {
      const Signed size = problem.sizeOf(move.item, d);
      trees_[index(move.from, d)].add(eventFrom_[m], -size);
      trees_[index(move.to, d)].add(eventTo_[m], size);
    }
  }

 private:
  std::size_t index(int32_t bin, int32_t d) const {
    return static_cast<std::size_t>(bin) * dims_ + d;
  }

  int32_t dims_;
  std::vector<int32_t> eventFrom_;  // per move: points of its source before it
  std::vector<int32_t> eventTo_;    // per move: points of its destination before it
  std::vector<PrefixMax> trees_;    // per bin and dimension
};

// List scheduling, wave by wave, as waves.h describes it: every wave goes
// through all the ready moves in key order (descending tail, then plan order).
std::vector<int32_t> greedyWaves(const Problem &problem, const std::vector<Move> &plan,
                                 const WaveRules &rules, const ItemLinks &links,
                                 const std::vector<int32_t> &tail) {
  const auto n = static_cast<int32_t>(plan.size());
  const int32_t dims = problem.dimensions;
  PendingProfile profile(problem, plan);
  WaveState state(problem);
  std::vector<int32_t> waveOf(n, 0);
  std::vector<int32_t> ready;
  for (int32_t m = 0; m < n; ++m) {
    if (links.previous[m] < 0) ready.push_back(m);
  }
  const auto sizes = [&](int32_t m) {
    std::vector<Amount> all;
    all.reserve(dims);
    for (int32_t d = 0; d < dims; ++d) all.push_back(problem.sizeOf(plan[m].item, d));
    return all;
  };
  // Destinations and sizes that failed for capacity, and moves that failed
  // the profile's promise, until a wave moves an item out of the bin.
  std::set<std::pair<int32_t, std::vector<Amount>>> aside;
  std::vector<bool> asleep(n, false);
  // Moves that broke the group rule, until the next move is taken or the
  // wave ends: only then can the rule's answer change.
  std::vector<bool> refused(n, false);
  // The group rule of the wave for move m: no other item of its group in the
  // destination's bin (zone) after the moves taken so far, nor, under
  // make-before-break, at the wave's start.
  std::vector<int32_t> waveStart = problem.start;
  const bool groups = !problem.group.empty();
  const auto keepsWaveRule = [&](int32_t m) {
    if (!groups) return true;
    const int32_t unit = unitOf(problem, plan[m].to);
    for (int32_t i = 0; i < problem.itemCount; ++i) {
      if (!mates(problem, plan[m].item, i)) continue;
      if (unitOf(problem, state.binOf(i)) == unit) return false;
      if (rules.transient && unitOf(problem, waveStart[i]) == unit) return false;
    }
    return true;
  };
  // The group rule of the moves left, one at a time, with m taken now: no
  // move not scheduled yet, before m in plan order, brings an item of its
  // group into the destination's bin (zone).
  const auto keepsReplayRule = [&](int32_t m) {
    if (!groups) return true;
    const int32_t unit = unitOf(problem, plan[m].to);
    for (int32_t j = 0; j < m; ++j) {
      if (waveOf[j] == 0 && mates(problem, plan[m].item, plan[j].item) &&
          unitOf(problem, plan[j].to) == unit)
        return false;
    }
    return true;
  };
  int32_t scheduled = 0;
  for (int32_t w = 1; scheduled < n; ++w) {
    if (groups) {
      for (int32_t i = 0; i < problem.itemCount; ++i) waveStart[i] = state.binOf(i);
      refused.assign(n, false);
    }
    std::sort(ready.begin(), ready.end(),
              [&](int32_t a, int32_t b) { return tail[a] != tail[b] ? tail[a] > tail[b] : a < b; });
    std::vector<uint32_t> ins(problem.binCount, 0);
    std::vector<uint32_t> outs(problem.binCount, 0);
    std::vector<Load> outSize(static_cast<std::size_t>(problem.binCount) * dims, 0);
    std::vector<int32_t> taken;
    const auto take = [&](int32_t m) {
      const Move &move = plan[m];
      waveOf[m] = w;
      ++scheduled;
      taken.push_back(m);
      ++ins[move.to];
      ++outs[move.from];
      for (int32_t d = 0; d < dims; ++d)
        outSize[static_cast<std::size_t>(move.from) * dims + d] += problem.sizeOf(move.item, d);
      state.apply(move);
      profile.take(problem, move, m);
      if (groups) refused.assign(n, false);
    };
    // Over and over, the first ready move in key order that is still to be
    // tried in this wave.
    std::vector<bool> passed(n, false);
    const auto bringBack = [&](int32_t left) {
      for (auto at = aside.begin(); at != aside.end();) {
        at = at->first == left ? aside.erase(at) : std::next(at);
      }
      for (int32_t x = 0; x < n; ++x) {
        if (plan[x].to == left) asleep[x] = false;
      }
    };
    for (;;) {
      int32_t m = -1;
      for (const int32_t x : ready) {
        if (waveOf[x] == 0 && !passed[x] && !asleep[x] && !refused[x] &&
            aside.count({plan[x].to, sizes(x)}) == 0) {
          m = x;
          break;
        }
      }
      if (m < 0 || (rules.maxMoves != 0 && taken.size() >= rules.maxMoves)) break;
      const Move &move = plan[m];
      if ((rules.maxIn != 0 && ins[move.to] >= rules.maxIn) ||
          (rules.maxOut != 0 && outs[move.from] >= rules.maxOut)) {
        passed[m] = true;
        continue;
      }
      bool fits = true;
      for (int32_t d = 0; d < dims; ++d) {
        // The load at the wave's start plus the wave's moves in is the
        // current load plus the wave's moves out.
        const Load during =
            state.load(move.to, d) +
            (rules.transient ? outSize[static_cast<std::size_t>(move.to) * dims + d] : 0) +
            problem.sizeOf(move.item, d);
        fits = fits && during <= problem.capacityOf(move.to, d);
      }
      if (!fits) {
        aside.insert({move.to, sizes(m)});
      } else if (keepsWaveRule(m) && !profile.fits(problem, move, m)) {
        asleep[m] = true;
      } else if (!keepsWaveRule(m) || !keepsReplayRule(m)) {
        // The wave's group rule is asked before the profile, the rule of the
        // moves left after it.
        refused[m] = true;
      } else {
        take(m);
        if (!rules.transient) bringBack(move.from);
      }
    }
    if (taken.empty()) std::abort();  // the first move left in plan order always fits
    std::vector<int32_t> next;
    for (const int32_t m : ready) {
      if (waveOf[m] == 0) next.push_back(m);
    }
    for (const int32_t m : taken) {
      bringBack(plan[m].from);
      if (links.next[m] >= 0) next.push_back(links.next[m]);
    }
    ready = next;
  }
  return waveOf;
}

}  // namespace

WaveBounds waveBounds(const Problem &problem, const std::vector<Move> &plan,
                      const WaveRules &rules) {
  const ItemLinks links = itemLinks(problem, plan);
  const Earliest earliest(problem, plan, links, rules.transient);
  return boundsFrom(problem, plan, rules, earliest.values());
}

WavedPlan scheduleWaves(const Problem &problem, const std::vector<Move> &plan,
                        const WaveRules &rules) {
  const ItemLinks links = itemLinks(problem, plan);
  const Earliest earliest(problem, plan, links, rules.transient);
  WavedPlan result;
  result.bounds = boundsFrom(problem, plan, rules, earliest.values());
  std::vector<int32_t> waveOf = greedyWaves(problem, plan, rules, links, earliest.tails());
  int32_t waves = plan.empty() ? 0 : *std::max_element(waveOf.begin(), waveOf.end());
  if (plan.size() <= kExactWaveMoves && waves > result.bounds.lower()) {
    if (auto fewer = plan::fewestWaves(problem, plan, rules, waves)) {
      waveOf = std::move(*fewer);
      waves = *std::max_element(waveOf.begin(), waveOf.end());
    }
  }
  std::vector<int32_t> order(plan.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return waveOf[a] < waveOf[b]; });
  result.moves.reserve(plan.size());
  result.wave.reserve(plan.size());
  for (const int32_t m : order) {
    result.moves.push_back(plan[m]);
    result.wave.push_back(waveOf[m]);
  }
  result.waves = waves;
  return result;
}

bool waveValid(const Problem &problem, const std::vector<int32_t> &assignment,
               const std::vector<Move> &wave, const WaveRules &rules) {
  if (rules.maxMoves != 0 && wave.size() > rules.maxMoves) return false;
  // Each move alone: a known item, not pinned, from its bin to another bin
  // that is not drained; no item twice.
  std::vector<int32_t> after = assignment;
  for (std::size_t k = 0; k < wave.size(); ++k) {
    const Move &move = wave[k];
    if (move.item < 0 || move.item >= problem.itemCount || move.to < 0 ||
        move.to >= problem.binCount || problem.pinned[move.item] != 0 ||
        assignment[move.item] != move.from || move.from == move.to)
      return false;
    if (!problem.drained.empty() && problem.drained[move.to] != 0) return false;
    for (std::size_t j = 0; j < k; ++j) {
      if (wave[j].item == move.item) return false;
    }
    after[move.item] = move.to;
  }
  // Groups: a move into bin b breaks the rule when another item of its group
  // is in b's bin (zone) after the wave, or, under make-before-break, at its
  // start, even one that leaves in the wave.
  for (const Move &move : wave) {
    const int32_t unit = unitOf(problem, move.to);
    for (int32_t i = 0; i < problem.itemCount; ++i) {
      if (!mates(problem, move.item, i)) continue;
      if (unitOf(problem, after[i]) == unit) return false;
      if (rules.transient && unitOf(problem, assignment[i]) == unit) return false;
    }
  }
  // Limits and capacity, bin by bin.
  const int32_t dims = problem.dimensions;
  std::vector<Load> load(static_cast<std::size_t>(problem.binCount) * dims, 0);
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    for (int32_t d = 0; d < dims; ++d)
      load[static_cast<std::size_t>(assignment[i]) * dims + d] += problem.sizeOf(i, d);
  }
  std::vector<uint32_t> ins(problem.binCount, 0);
  std::vector<uint32_t> outs(problem.binCount, 0);
  for (const Move &move : wave) {
    ++ins[move.to];
    ++outs[move.from];
    for (int32_t d = 0; d < dims; ++d) {
      load[static_cast<std::size_t>(move.to) * dims + d] += problem.sizeOf(move.item, d);
      if (!rules.transient)
        load[static_cast<std::size_t>(move.from) * dims + d] -= problem.sizeOf(move.item, d);
    }
  }
  for (int32_t b = 0; b < problem.binCount; ++b) {
    if ((rules.maxIn != 0 && ins[b] > rules.maxIn) || (rules.maxOut != 0 && outs[b] > rules.maxOut))
      return false;
    for (int32_t d = 0; d < dims; ++d) {
      if (load[static_cast<std::size_t>(b) * dims + d] > problem.capacityOf(b, d)) return false;
    }
  }
  return true;
}

int32_t fewestWaves(const Problem &problem, const std::vector<Move> &plan, const WaveRules &rules) {
  // The moves of every moved item, in plan order.
  std::map<int32_t, std::vector<Move>> byItem;
  for (const Move &move : plan) byItem[move.item].push_back(move);
  std::vector<std::vector<Move>> items;
  items.reserve(byItem.size());
  for (auto &[item, moves] : byItem) items.push_back(moves);
  const auto k = static_cast<int32_t>(items.size());
  // A state: how many moves each item has made.
  const std::vector<int32_t> start(k, 0);
  std::map<std::vector<int32_t>, int32_t> waves{{start, 0}};
  std::deque<std::vector<int32_t>> queue{start};
  while (!queue.empty()) {
    const std::vector<int32_t> at = queue.front();
    queue.pop_front();
    std::vector<int32_t> assignment = problem.start;
    std::vector<int32_t> active;  // the items with a move left
    for (int32_t s = 0; s < k; ++s) {
      if (at[s] > 0) assignment[items[s][0].item] = items[s][at[s] - 1].to;
      if (at[s] < static_cast<int32_t>(items[s].size())) active.push_back(s);
    }
    if (active.empty()) return waves[at];
    for (uint32_t mask = 1; mask < (1u << active.size()); ++mask) {
      std::vector<int32_t> next = at;
      std::vector<Move> wave;
      for (std::size_t a = 0; a < active.size(); ++a) {
        if ((mask >> a & 1u) == 0) continue;
        const int32_t s = active[a];
        wave.push_back(items[s][next[s]++]);
      }
      if (waves.count(next) != 0 || !waveValid(problem, assignment, wave, rules)) continue;
      waves[next] = waves[at] + 1;
      queue.push_back(next);
    }
  }
  return -1;  // not reached for a plan that is valid one move at a time
}

}  // namespace reference_waves
