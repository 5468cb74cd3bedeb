#include "plan/wave_exact.h"

#include "plan/wave_state.h"

namespace plan {

std::optional<std::vector<int32_t>> fewestWaves(const Problem &problem,
                                                const std::vector<Move> &plan,
                                                const WaveRules &rules, int32_t below) {
  // The moved items, each with its moves in order.
  std::vector<std::vector<int32_t>> itemMoves;
  std::vector<int32_t> slot(problem.itemCount, -1);
  for (int32_t m = 0; m < static_cast<int32_t>(plan.size()); ++m) {
    int32_t &s = slot[plan[m].item];
    if (s < 0) {
      s = static_cast<int32_t>(itemMoves.size());
      itemMoves.emplace_back();
    }
    itemMoves[s].push_back(m);
  }
  const auto k = static_cast<int32_t>(itemMoves.size());
  // A state is a mixed-radix number: digit s counts the moves item s made.
  std::vector<int32_t> radix(k, 1);
  int32_t states = 1;
  for (int32_t s = 0; s < k; ++s) {
    radix[s] = states;
    states *= static_cast<int32_t>(itemMoves[s].size()) + 1;
  }
  const auto digit = [&](int32_t at, int32_t s) {
    return at / radix[s] % (static_cast<int32_t>(itemMoves[s].size()) + 1);
  };
  const int32_t goal = states - 1;
  std::vector<int32_t> parent(states, -1);
  std::vector<uint32_t> chosen(states, 0);  // the items that moved to reach a state
  std::vector<int32_t> depth(states, -1);
  std::vector<int32_t> queue{0};
  depth[0] = 0;
  WaveState state(problem);
  std::vector<Move> wave;
  std::vector<int32_t> active;
  for (std::size_t head = 0; head < queue.size() && depth[goal] < 0; ++head) {
    const int32_t at = queue[head];
    if (depth[at] + 1 >= below) break;
    active.clear();
    for (int32_t s = 0; s < k; ++s) {
      const int32_t made = digit(at, s);
      for (int32_t j = 0; j < made; ++j) state.apply(plan[itemMoves[s][j]]);
      if (made < static_cast<int32_t>(itemMoves[s].size())) active.push_back(s);
    }
    for (uint32_t mask = 1; mask < (1u << active.size()); ++mask) {
      wave.clear();
      int32_t to = at;
      uint32_t items = 0;
      for (std::size_t a = 0; a < active.size(); ++a) {
        if ((mask >> a & 1u) == 0) continue;
        const int32_t s = active[a];
        wave.push_back(plan[itemMoves[s][digit(at, s)]]);
        to += radix[s];
        items |= 1u << s;
      }
      if (depth[to] >= 0 || !state.check(wave.data(), wave.size(), 0, 0, rules).ok()) continue;
      depth[to] = depth[at] + 1;
      parent[to] = at;
      chosen[to] = items;
      queue.push_back(to);
    }
    // Back to the start: the same moves reversed, last first.
    for (int32_t s = k - 1; s >= 0; --s) {
      for (int32_t j = digit(at, s) - 1; j >= 0; --j) {
        const Move &move = plan[itemMoves[s][j]];
        state.apply(Move{move.item, move.to, move.from});
      }
    }
  }
  if (depth[goal] < 0) return std::nullopt;
  std::vector<int32_t> waveOf(plan.size(), 0);
  for (int32_t at = goal; at != 0; at = parent[at]) {
    for (int32_t s = 0; s < k; ++s) {
      if ((chosen[at] >> s & 1u) == 0) continue;
      waveOf[itemMoves[s][digit(at, s) - 1]] = depth[at];
    }
  }
  return waveOf;
}

}  // namespace plan
