// What binmoves-plan writes: plans in text and JSON, check verdicts, and
// generated problems. Every function returns the whole text; the same input
// gives the same bytes, apart from the seconds a search took.
#pragma once

#include <string>

#include "cli/problem_json.h"
#include "plan/check.h"
#include "plan/search.h"

namespace cli {

// A summary line, then one line per move: step, item, source, destination,
// and a mark on temporary moves.
std::string planText(const ProblemFile &file, const plan::SearchResult &result);

// {"status": ..., "moves": [{"item", "from", "to", "temporary"}, ...],
//  "cost": N, "stats": {...}}, one move per line.
std::string planJson(const ProblemFile &file, const plan::SearchResult &result);

// The check's verdict as one line: "plan ok: ..." or "step K: ...".
std::string checkText(const ProblemFile &file, const PlanFile &plan,
                      const plan::CheckResult &result);
std::string checkJson(const ProblemFile &file, const PlanFile &plan,
                      const plan::CheckResult &result);

// A problem file whose ids are the bin and item numbers.
std::string problemJson(const plan::Problem &problem);

// What the status means, for messages: "plan", "no-plan" or "limit".
std::string statusName(plan::SearchStatus status);

}  // namespace cli
