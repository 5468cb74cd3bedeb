// The wave scheduler before its setup was made proportional to the plan's
// moves, to check plan::scheduleWaves against: same preconditions, and the
// same waves and bounds for every input.
#pragma once

#include <vector>

#include "plan/move.h"
#include "plan/problem.h"
#include "plan/waves.h"

namespace reference_waves {

plan::WaveBounds waveBounds(const plan::Problem &problem, const std::vector<plan::Move> &plan,
                            const plan::WaveRules &rules);

plan::WavedPlan scheduleWaves(const plan::Problem &problem, const std::vector<plan::Move> &plan,
                              const plan::WaveRules &rules);

}  // namespace reference_waves
