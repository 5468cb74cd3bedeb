#include "plan/wave_state.h"

#include <algorithm>

namespace plan {

WaveState::WaveState(const Problem &problem)
    : problem_(problem),
      bin_(problem.start),
      load_(static_cast<std::size_t>(problem.binCount) * problem.dimensions, 0),
      movedIn_(problem.itemCount, 0),
      ins_(problem.binCount, 0),
      outs_(problem.binCount, 0),
      inSize_(load_.size(), 0),
      outSize_(load_.size(), 0) {
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    for (int32_t d = 0; d < problem.dimensions; ++d)
      load_[index(bin_[i], d)] += problem.sizeOf(i, d);
  }
}

void WaveState::apply(const Move &move) {
  bin_[move.item] = move.to;
  for (int32_t d = 0; d < problem_.dimensions; ++d) {
    const Amount size = problem_.sizeOf(move.item, d);
    load_[index(move.from, d)] -= size;
    load_[index(move.to, d)] += size;
  }
}

void WaveState::clearScratch() {
  for (const int32_t b : touched_) {
    ins_[b] = 0;
    outs_[b] = 0;
    for (int32_t d = 0; d < problem_.dimensions; ++d) {
      inSize_[index(b, d)] = 0;
      outSize_[index(b, d)] = 0;
    }
  }
  touched_.clear();
}

WaveCheck WaveState::check(const Move *moves, std::size_t count, std::size_t firstStep,
                           int32_t wave, const WaveRules &rules) {
  WaveCheck result;
  result.wave = wave;
  ++checks_;
  const auto fail = [&](WaveFault fault) {
    clearScratch();
    result.fault = fault;
    return result;
  };
  const auto touch = [&](int32_t b) {
    if (ins_[b] == 0 && outs_[b] == 0) touched_.push_back(b);
  };
  const auto knownBin = [&](int32_t b) { return b >= 0 && b < problem_.binCount; };
  for (std::size_t k = 0; k < count; ++k) {
    const Move &move = moves[k];
    result.step = firstStep + k + 1;
    result.item = move.item;
    if (move.item < 0 || move.item >= problem_.itemCount) return fail(WaveFault::kUnknownItem);
    if (!knownBin(move.from) || !knownBin(move.to)) {
      result.bin = knownBin(move.from) ? move.to : move.from;
      return fail(WaveFault::kUnknownBin);
    }
    if (problem_.pinned[move.item] != 0) return fail(WaveFault::kPinned);
    if (move.from == move.to) return fail(WaveFault::kSameBin);
    if (movedIn_[move.item] == checks_) return fail(WaveFault::kItemTwice);
    if (bin_[move.item] != move.from) {
      result.bin = bin_[move.item];
      return fail(WaveFault::kNotInBin);
    }
    movedIn_[move.item] = checks_;
    touch(move.to);
    ++ins_[move.to];
    touch(move.from);
    ++outs_[move.from];
    for (int32_t d = 0; d < problem_.dimensions; ++d) {
      inSize_[index(move.to, d)] += problem_.sizeOf(move.item, d);
      outSize_[index(move.from, d)] += problem_.sizeOf(move.item, d);
    }
  }
  result.step = 0;
  result.item = -1;
  if (rules.maxMoves != 0 && count > rules.maxMoves) {
    result.count = static_cast<int64_t>(count);
    return fail(WaveFault::kMaxMoves);
  }
  std::sort(touched_.begin(), touched_.end());
  for (const int32_t b : touched_) {
    result.bin = b;
    if (rules.maxIn != 0 && ins_[b] > rules.maxIn) {
      result.count = ins_[b];
      return fail(WaveFault::kMaxIn);
    }
    if (rules.maxOut != 0 && outs_[b] > rules.maxOut) {
      result.count = outs_[b];
      return fail(WaveFault::kMaxOut);
    }
  }
  for (const int32_t b : touched_) {
    for (int32_t d = 0; d < problem_.dimensions; ++d) {
      // Every item moved out is in b, so the load never drops below zero.
      const std::size_t at = index(b, d);
      const Load during = load_[at] + inSize_[at] - (rules.transient ? 0 : outSize_[at]);
      if (during > problem_.capacityOf(b, d)) {
        result.bin = b;
        result.dimension = d;
        result.load = during;
        result.capacity = problem_.capacityOf(b, d);
        return fail(WaveFault::kOverCapacity);
      }
    }
  }
  clearScratch();
  WaveCheck fine;
  fine.wave = wave;
  return fine;
}

WaveCheck WaveState::checkEnd() const {
  WaveCheck result;
  for (int32_t i = 0; i < problem_.itemCount; ++i) {
    if (bin_[i] == problem_.target[i]) continue;
    if (result.misplaced++ == 0) {
      result.fault = WaveFault::kWrongEnd;
      result.item = i;
      result.bin = bin_[i];
    }
  }
  return result;
}

}  // namespace plan
