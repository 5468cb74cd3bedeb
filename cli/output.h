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

// What is wrong with a plan, as one line without its end ("step K: ..."),
// or an empty string for a valid plan.
std::string describeFault(const ProblemFile &file, const PlanFile &plan,
                          const plan::CheckResult &result);
std::string describeFault(const ProblemFile &file, const PlanFile &plan,
                          const plan::WaveCheck &result, const plan::WaveRules &rules);

// The check's verdict in `format` ("text" or "json"): "plan ok: ..." or the
// fault; {"valid": ..., ...} in JSON.
std::string checkReport(const ProblemFile &file, const PlanFile &plan, const std::string &fault,
                        const std::string &format);

// A problem file whose ids are the bin and item numbers.
std::string problemJson(const plan::Problem &problem);

// What the status means, for messages: "plan", "no-plan" or "limit".
std::string statusName(plan::SearchStatus status);

}  // namespace cli
