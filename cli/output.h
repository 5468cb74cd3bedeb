// What binmoves-plan writes: plans in text and JSON, check verdicts, and
// generated problems. Every function returns the whole text; the same input
// gives the same bytes, apart from the seconds a search took.
#pragma once

#include <string>

#include "cli/problem_json.h"
#include "plan/check.h"
#include "plan/search.h"
#include "plan/waves.h"

namespace cli {

// A summary line, then one line per move: step, item, source, destination,
// and a mark on temporary moves. With `waved`, its moves, grouped by wave,
// each wave followed by the loads of the bins it touched, and the wave
// count and its lower bounds in the summary.
std::string planText(const ProblemFile &file, const plan::SearchResult &result,
                     const plan::WavedPlan *waved = nullptr);

// {"status": ..., "moves": [{"item", "from", "to", "temporary"}, ...],
//  "cost": N, "stats": {...}}, one move per line. With `waved`, every move
// has its "wave" and the summary "waves", "wave_lower_bound" and
// "wave_bounds".
std::string planJson(const ProblemFile &file, const plan::SearchResult &result,
                     const plan::WavedPlan *waved = nullptr);

// What is wrong with a plan, as one line without its end ("step K: ...",
// "wave W: ...", "the plan ends with ..."), or an empty string for a valid
// plan. `result` is checkPlan's (rules: nullptr) or checkWaves' under
// `rules`. Safe for any result: a number the problem does not have is shown
// as "#N", never looked up.
std::string describeFault(const ProblemFile &file, const PlanFile &plan,
                          const plan::CheckResult &result, const plan::WaveRules *rules = nullptr);

// The check's verdict in `format` ("text" or "json"), for `result` as
// describeFault takes it:
//  - text: the fault, or "plan ok: N moves, cost C"; a plan with waves says
//    "in W waves" and the rules it was checked under ("make-before-break" or
//    "--no-transient", then each limit given, or "no limits on moves per
//    wave").
//  - json: {"valid": ..., "step": ..., "message": ...}, with, for a valid plan,
//    "moves", "waves" (a plan with waves) and "cost", and for a wrong plan
//    with waves, the "wave" of the fault. "step" is null for a valid plan and
//    for a fault of a whole wave (a limit, or capacity while it runs), the
//    number of moves for a plan that ends off target, else the 1-based step
//    of the faulty move. "message" is the text form without its end.
// The cost is only added up for a valid plan.
std::string checkReport(const ProblemFile &file, const PlanFile &plan,
                        const plan::CheckResult &result, const plan::WaveRules *rules,
                        const std::string &format);

// A problem file whose ids are the bin and item numbers.
std::string problemJson(const plan::Problem &problem);

// What the status means, for messages: "plan", "no-plan" or "limit".
std::string statusName(plan::SearchStatus status);

}  // namespace cli
