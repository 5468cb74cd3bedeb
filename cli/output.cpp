#include "cli/output.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "cli/display.h"
#include "plan/move.h"

namespace cli {

namespace {

using nlohmann::json;

std::string plural(int64_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

int64_t misplacedAtStart(const plan::Problem &problem) {
  int64_t count = 0;
  for (int32_t i = 0; i < problem.itemCount; ++i) count += problem.start[i] != problem.target[i];
  return count;
}

int64_t temporaryMoves(const plan::Problem &problem, const std::vector<plan::Move> &moves) {
  return std::count_if(moves.begin(), moves.end(),
                       [&](const plan::Move &move) { return plan::isTemporary(problem, move); });
}

std::string limitName(plan::LimitHit limit) {
  switch (limit) {
    case plan::LimitHit::kExpansions:
      return "expansions";
    case plan::LimitHit::kTime:
      return "time";
    case plan::LimitHit::kMemory:
      return "memory";
    case plan::LimitHit::kNone:
      break;
  }
  return "none";
}

// Seconds to the millisecond, so that the figure reads as a figure.
double roundedSeconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

std::string statusName(plan::SearchStatus status) {
  switch (status) {
    case plan::SearchStatus::kPlan:
      return "plan";
    case plan::SearchStatus::kNoPlan:
      return "no-plan";
    case plan::SearchStatus::kLimit:
      return "limit";
  }
  return "limit";
}

namespace {

// The most bins a line of loads after a wave lists.
constexpr std::size_t kMostLoadsShown = 5;

// How full bin b is: its largest share of capacity in any dimension.
long double fullness(const plan::Problem &problem, const std::vector<plan::Load> &loads,
                     int32_t b) {
  long double most = 0;
  for (int32_t d = 0; d < problem.dimensions; ++d) {
    const plan::Amount capacity = problem.capacityOf(b, d);
    const plan::Load load = loads[static_cast<std::size_t>(b) * problem.dimensions + d];
    if (capacity == 0) continue;
    most = std::max(most, static_cast<long double>(load) / static_cast<long double>(capacity));
  }
  return most;
}

// One line of bin loads after a wave: of the bins the wave moved into or
// out of, the kMostLoadsShown fullest (ties to the lower bin), in bin order,
// with their load and capacity in each dimension, then how many others the
// wave touched.
std::string loadsLine(const ProblemFile &file, const std::vector<plan::Load> &loads,
                      std::vector<int32_t> bins) {
  const plan::Problem &problem = file.problem;
  std::sort(bins.begin(), bins.end());
  bins.erase(std::unique(bins.begin(), bins.end()), bins.end());
  const std::size_t touched = bins.size();
  if (touched > kMostLoadsShown) {
    std::vector<long double> full(touched);
    for (std::size_t k = 0; k < touched; ++k) full[k] = fullness(problem, loads, bins[k]);
    std::vector<std::size_t> order(touched);
    for (std::size_t k = 0; k < touched; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return full[a] > full[b]; });
    order.resize(kMostLoadsShown);
    std::sort(order.begin(), order.end());
    std::vector<int32_t> fullest;
    fullest.reserve(order.size());
    for (const std::size_t k : order) fullest.push_back(bins[k]);
    bins = std::move(fullest);
  }
  std::string line;
  for (const int32_t b : bins) {
    line += line.empty() ? "" : "; ";
    line += shownId(file.binIds[b]);
    for (int32_t d = 0; d < problem.dimensions; ++d) {
      line += ' ';
      if (!file.dimensionNames.empty()) {
        line += shownName(file.dimensionNames[d]);
        line += ' ';
      }
      line += plan::toDecimal(loads[static_cast<std::size_t>(b) * problem.dimensions + d]) + "/" +
              std::to_string(problem.capacityOf(b, d));
    }
  }
  if (touched > bins.size())
    line += "; " + plural(static_cast<int64_t>(touched - bins.size()), "other bin", "other bins") +
            " less full";
  return line;
}

}  // namespace

std::string planText(const ProblemFile &file, const plan::SearchResult &result,
                     const plan::WavedPlan *waved) {
  const plan::Problem &problem = file.problem;
  const std::string expanded =
      plural(static_cast<int64_t>(result.expansions), "expansion", "expansions");
  if (result.status == plan::SearchStatus::kNoPlan) {
    return "no plan: no order of moves within capacity reaches the target (" + expanded + ")\n";
  }
  if (result.status == plan::SearchStatus::kLimit) {
    return "limit: the search stopped at its " + limitName(result.limit) + " limit after " +
           expanded + ", with no plan\n";
  }
  const std::vector<plan::Move> &moves = waved != nullptr ? waved->moves : result.moves;
  std::string text = "plan: " + plural(static_cast<int64_t>(moves.size()), "move", "moves") + " (" +
                     std::to_string(temporaryMoves(problem, moves)) + " temporary)";
  if (waved != nullptr) {
    const plan::WaveBounds &bounds = waved->bounds;
    text += " in " + plural(waved->waves, "wave", "waves") + " (at least " +
            std::to_string(bounds.lower()) + ": chain " + std::to_string(bounds.chain) +
            ", bin limits " + std::to_string(bounds.binLimit) + ", move limit " +
            std::to_string(bounds.moveLimit) + ")";
  }
  text += ", cost " + std::to_string(result.cost) + ", " +
          std::to_string(misplacedAtStart(problem)) + " misplaced at the start\n";
  if (moves.empty()) return text;

  // A table whose columns fit their longest entry up to kMostColumnWidth.
  std::vector<std::array<std::string, 4>> rows;
  rows.push_back({"step", "item", "from", "to"});
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const plan::Move &move = moves[k];
    rows.push_back({std::to_string(k + 1), shownId(file.itemIds[move.item]),
                    shownId(file.binIds[move.from]), shownId(file.binIds[move.to])});
  }
  std::array<std::size_t, 4> width{};
  for (const auto &row : rows) {
    for (std::size_t c = 0; c < 4; ++c)
      width[c] = std::max(width[c], std::min(displayWidth(row[c]), kMostColumnWidth));
  }
  const auto rowLine = [&](std::size_t r) {
    const auto &row = rows[r];
    const auto pad = [&](std::size_t c) {
      const std::size_t used = displayWidth(row[c]);
      return width[c] > used ? width[c] - used : 0;
    };
    std::string line(pad(0), ' ');
    line += row[0];
    for (std::size_t c = 1; c < 4; ++c) {
      line += "  " + row[c];
      line.append(pad(c), ' ');
    }
    if (r > 0 && plan::isTemporary(problem, moves[r - 1])) line += "  temporary";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  if (waved == nullptr) {
    for (std::size_t r = 0; r < rows.size(); ++r) text += rowLine(r);
    return text;
  }

  // Wave by wave, each followed by the loads of the bins it touched.
  const int32_t dims = problem.dimensions;
  std::vector<plan::Load> loads(static_cast<std::size_t>(problem.binCount) * dims, 0);
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    for (int32_t d = 0; d < dims; ++d)
      loads[static_cast<std::size_t>(problem.start[i]) * dims + d] += problem.sizeOf(i, d);
  }
  std::size_t k = 0;
  for (int32_t wave = 1; wave <= waved->waves; ++wave) {
    std::vector<int32_t> touched;
    std::string lines;
    for (; k < moves.size() && waved->wave[k] == wave; ++k) {
      const plan::Move &move = moves[k];
      for (int32_t d = 0; d < dims; ++d) {
        loads[static_cast<std::size_t>(move.from) * dims + d] -= problem.sizeOf(move.item, d);
        loads[static_cast<std::size_t>(move.to) * dims + d] += problem.sizeOf(move.item, d);
      }
      touched.push_back(move.from);
      touched.push_back(move.to);
      lines += "  " + rowLine(k + 1);
    }
    text += "wave " + std::to_string(wave) + "\n  " + rowLine(0) + lines + "  after wave " +
            std::to_string(wave) + ": " + loadsLine(file, loads, touched) + "\n";
  }
  return text;
}

std::string planJson(const ProblemFile &file, const plan::SearchResult &result,
                     const plan::WavedPlan *waved) {
  const plan::Problem &problem = file.problem;
  const std::vector<plan::Move> &moves = waved != nullptr ? waved->moves : result.moves;
  std::string text = "{\n  \"status\": " + json(statusName(result.status)).dump() + ",\n";
  if (result.status == plan::SearchStatus::kLimit)
    text += "  \"limit\": " + json(limitName(result.limit)).dump() + ",\n";
  text += "  \"moves\": [";
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const plan::Move &move = moves[k];
    text += std::string(k == 0 ? "\n" : ",\n") +
            "    {\"item\": " + file.itemIds[move.item].dump() +
            ", \"from\": " + file.binIds[move.from].dump() +
            ", \"to\": " + file.binIds[move.to].dump() +
            ", \"temporary\": " + (plan::isTemporary(problem, move) ? "true" : "false") +
            (waved != nullptr ? ", \"wave\": " + std::to_string(waved->wave[k]) : "") + "}";
  }
  text += moves.empty() ? "],\n" : "\n  ],\n";
  if (waved != nullptr) {
    const plan::WaveBounds &bounds = waved->bounds;
    text += "  \"waves\": " + std::to_string(waved->waves) +
            ",\n  \"wave_lower_bound\": " + std::to_string(bounds.lower()) +
            ",\n  \"wave_bounds\": {\"chain\": " + std::to_string(bounds.chain) +
            ", \"bin_limits\": " + std::to_string(bounds.binLimit) +
            ", \"move_limit\": " + std::to_string(bounds.moveLimit) + "},\n";
  }
  text += "  \"cost\": " +
          (result.status == plan::SearchStatus::kPlan ? std::to_string(result.cost) : "null") +
          ",\n";
  text += "  \"misplaced\": " + std::to_string(misplacedAtStart(problem)) + ",\n";
  text += "  \"stats\": {\"expansions\": " + std::to_string(result.expansions) +
          ", \"generated\": " + std::to_string(result.generated) +
          ", \"seconds\": " + json(roundedSeconds(result.seconds)).dump() + "}\n}\n";
  return text;
}

namespace {

// An id for messages by its number; a number the problem does not have (no
// checker reports one where an id is shown, but a message must never read
// out of bounds) as "#N".
std::string idOf(const std::vector<json> &ids, int64_t number) {
  if (number >= 0 && static_cast<uint64_t>(number) < ids.size())
    return idText(ids[static_cast<std::size_t>(number)]);
  return "#" + std::to_string(number);
}

// The texts of the unknown ids of the move at `step`, as the plan file gave
// them; empty ones when there is no such move.
PlanFile::Unknown unknownAt(const PlanFile &plan, std::size_t step) {
  if (step == 0 || step > plan.unknown.size()) return {};
  return plan.unknown[step - 1];
}

// Whether `fault` belongs to one move, and so has a step to show: the
// others are faults of a whole wave, found by checkWaves.
bool hasStep(const plan::CheckResult &result, bool waved) {
  switch (result.fault) {
    case plan::Fault::kNone:
    case plan::Fault::kMaxMoves:
    case plan::Fault::kMaxIn:
    case plan::Fault::kMaxOut:
      return false;
    case plan::Fault::kOverCapacity:
      return !waved;
    case plan::Fault::kWaveNumber:
      return result.step != 0;
    default:
      return true;
  }
}

// The rules a plan with waves was checked under, as the verdict names them.
std::string rulesText(const plan::WaveRules &rules) {
  std::string text = rules.transient ? "make-before-break" : "--no-transient";
  const auto limit = [&](const char *name, uint32_t value) {
    if (value != 0) text += std::string(", ") + name + " " + std::to_string(value);
  };
  limit("--max-moves", rules.maxMoves);
  limit("--max-in", rules.maxIn);
  limit("--max-out", rules.maxOut);
  if (rules.maxMoves == 0 && rules.maxIn == 0 && rules.maxOut == 0)
    text += ", no limits on moves per wave";
  return text;
}

}  // namespace

std::string describeFault(const ProblemFile &file, const PlanFile &plan,
                          const plan::CheckResult &result, const plan::WaveRules *rules) {
  const bool waved = rules != nullptr;
  const auto item = [&] { return "item " + idOf(file.itemIds, result.item); };
  const auto bin = [&](int64_t b) { return "bin " + idOf(file.binIds, b); };
  const std::string wave = "wave " + std::to_string(result.wave);
  // A fault of one move: "step K: ", or "wave W, step K: " in a plan with waves.
  const std::string step =
      (waved ? wave + ", " : "") + "step " + std::to_string(result.step) + ": ";
  const auto limit = [](const char *name, uint32_t value) {
    return std::string(", over ") + name + " " + std::to_string(value);
  };
  switch (result.fault) {
    case plan::Fault::kNone:
      return "";
    case plan::Fault::kUnknownItem: {
      const std::string text = unknownAt(plan, result.step).item;
      return step + "unknown item " + (!text.empty() ? text : idOf({}, result.item));
    }
    case plan::Fault::kUnknownBin: {
      const PlanFile::Unknown unknown = unknownAt(plan, result.step);
      const std::string text = !unknown.from.empty() ? unknown.from : unknown.to;
      return step + "unknown bin " + (!text.empty() ? text : idOf({}, result.bin));
    }
    case plan::Fault::kPinned:
      return step + item() + " is pinned";
    case plan::Fault::kNotInBin: {
      const bool known = result.step != 0 && result.step <= plan.moves.size();
      return step + item() + " is in " + bin(result.bin) + ", not in " +
             bin(known ? plan.moves[result.step - 1].from : -1);
    }
    case plan::Fault::kSameBin:
      return step + item() + " is moved to " + bin(result.bin) + ", the bin it is in";
    case plan::Fault::kItemTwice:
      return step + item() + " moves twice in one wave";
    case plan::Fault::kOverCapacity: {
      const std::string over = bin(result.bin) + ": " + dimensionName(file, result.dimension) +
                               " " + plan::toDecimal(result.load) + " over capacity " +
                               std::to_string(result.capacity);
      if (!waved) return step + over;
      return wave + ": " + over + (rules->transient ? " while the wave runs" : " after the wave");
    }
    case plan::Fault::kWrongEnd: {
      const bool known = result.item >= 0 && result.item < file.problem.itemCount;
      return "the plan ends with " + plural(result.misplaced, "item", "items") +
             " off target: " + item() + " is in " + bin(result.bin) + ", not in " +
             bin(known ? file.problem.target[static_cast<std::size_t>(result.item)] : -1);
    }
    case plan::Fault::kWaveNumber:
      if (result.step == 0) {
        return "the plan gives " + plural(result.count, "wave number", "wave numbers") + " for " +
               plural(static_cast<int64_t>(plan.moves.size()), "move", "moves");
      }
      return "step " + std::to_string(result.step) + ": " + wave +
             " out of order: waves are numbered from 1, in order, none skipped";
    case plan::Fault::kMaxMoves:
      return wave + ": " + plural(result.count, "move", "moves") +
             limit("--max-moves", waved ? rules->maxMoves : 0);
    case plan::Fault::kMaxIn:
      return wave + ": " + plural(result.count, "move", "moves") + " into " + bin(result.bin) +
             limit("--max-in", waved ? rules->maxIn : 0);
    case plan::Fault::kMaxOut:
      return wave + ": " + plural(result.count, "move", "moves") + " out of " + bin(result.bin) +
             limit("--max-out", waved ? rules->maxOut : 0);
  }
  return "";
}

std::string checkReport(const ProblemFile &file, const PlanFile &plan,
                        const plan::CheckResult &result, const plan::WaveRules *rules,
                        const std::string &format) {
  std::string message = describeFault(file, plan, result, rules);
  const bool waved = rules != nullptr;
  const int32_t waves = plan.waves.empty() ? 0 : plan.waves.back();
  // The cost only of a valid plan: a wrong one may name unknown items.
  const int64_t cost = result.ok() ? plan::planCost(file.problem, plan.moves) : 0;
  if (result.ok()) {
    message =
        "plan ok: " + plural(static_cast<int64_t>(plan.moves.size()), "move", "moves") +
        (waved ? " in " + plural(waves, "wave", "waves") + " (" + rulesText(*rules) + ")" : "") +
        ", cost " + std::to_string(cost);
  }
  if (format != "json") return message + "\n";
  std::string text = "{\"valid\": " + std::string(result.ok() ? "true" : "false") + ", \"step\": " +
                     (hasStep(result, waved) ? std::to_string(result.step) : "null");
  if (waved && !result.ok()) text += ", \"wave\": " + std::to_string(result.wave);
  text += ", \"message\": " + json(message).dump();
  if (result.ok()) {
    text += ", \"moves\": " + std::to_string(plan.moves.size()) +
            (waved ? ", \"waves\": " + std::to_string(waves) : "") +
            ", \"cost\": " + std::to_string(cost);
  }
  return text + "}\n";
}

std::string problemJson(const plan::Problem &problem) {
  const int32_t dims = problem.dimensions;
  // One dimension is written as plain numbers, several as arrays.
  const auto amounts = [dims](const std::vector<plan::Amount> &values, std::size_t row) {
    if (dims == 1) return std::to_string(values[row]);
    std::string text = "[";
    for (int32_t d = 0; d < dims; ++d) {
      if (d > 0) text += ", ";
      text += std::to_string(values[row * dims + d]);
    }
    return text + "]";
  };
  std::string text = "{\n";
  if (dims > 1) {
    text += "  \"dimensions\": [";
    for (int32_t d = 0; d < dims; ++d)
      text += (d > 0 ? ", \"d" : "\"d") + std::to_string(d + 1) + "\"";
    text += "],\n";
  }
  text += "  \"bins\": [";
  for (int32_t b = 0; b < problem.binCount; ++b) {
    text += std::string(b == 0 ? "\n" : ",\n") + "    {\"id\": " + std::to_string(b) +
            ", \"capacity\": " + amounts(problem.capacity, b) + "}";
  }
  text += problem.binCount == 0 ? "],\n" : "\n  ],\n";
  text += "  \"items\": [";
  for (int32_t i = 0; i < problem.itemCount; ++i) {
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"id\": " + std::to_string(i) +
            ", \"size\": " + amounts(problem.size, i) +
            ", \"from\": " + std::to_string(problem.start[i]) +
            ", \"to\": " + std::to_string(problem.target[i]) + "}";
  }
  text += problem.itemCount == 0 ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

}  // namespace cli
