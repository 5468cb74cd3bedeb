// binmoves-plan: plans rearrangements of items between capacity-limited bins.
//
//   binmoves-plan solve PROBLEM      an order of moves from the start to the target
//   binmoves-plan check PROBLEM PLAN replays a plan and reports its first fault
//   binmoves-plan generate           a random problem drawn the way binmoves draws one
//
// Exit statuses are in cli/exit_status.h and the README.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/io.h"
#include "cli/output.h"
#include "cli/problem_json.h"
#include "cli/progress.h"
#include "plan/check.h"
#include "plan/generate.h"
#include "plan/search.h"
#include "plan/waves.h"

namespace {

using namespace cli;

// The largest --weight: keeps g + W * h far inside 64 bits.
constexpr double kMostWeight = 1000;

// Half the machine's memory: a search that would fill it stops with status
// 4 instead of being killed by the kernel, which on Linux rarely lets an
// allocation fail.
uint64_t defaultMemoryLimitBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

double elapsedSince(std::chrono::steady_clock::time_point begun) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

int fail(int status, const std::string &message) {
  std::cerr << "binmoves-plan: " << message << std::endl;
  return status;
}

struct SolveArgs {
  std::string problem;
  std::string format = "text";
  double weight = 2;
  uint64_t maxExpansions = 0;
  double timeLimit = 0;
  uint64_t memoryLimitMb = 0;
  std::string progress = "auto";
  std::string output;
  bool waves = false;
};

// A number above zero, with a message that says so (CLI11's own prints the
// whole range of a double).
const CLI::Validator kPositive(
    [](const std::string &text) -> std::string {
      double value = 0;
      if (!CLI::detail::lexical_cast(text, value) || !(value > 0))
        return "must be a number above 0, not " + text;
      return "";
    },
    "POSITIVE");

// The rules that waves keep, shared by solve and check.
void addWaveRules(CLI::App &command, plan::WaveRules &rules, CLI::Option *needs) {
  const auto add = [&](const char *name, uint32_t &value, const char *what) {
    CLI::Option *option = command.add_option(name, value, what)->check(kPositive);
    if (needs != nullptr) option->needs(needs);
  };
  CLI::Option *transient = command.add_flag_callback(
      "--no-transient", [&rules] { rules.transient = false; },
      "Count a moving item only at its destination, not at both ends");
  if (needs != nullptr) transient->needs(needs);
  add("--max-moves", rules.maxMoves, "At most N moves in a wave");
  add("--max-in", rules.maxIn, "At most N moves into one bin in a wave");
  add("--max-out", rules.maxOut, "At most N moves out of one bin in a wave");
}

int solve(const SolveArgs &args, const plan::WaveRules &rules) {
  if (args.weight < 1 || args.weight > kMostWeight ||
      std::abs(args.weight * 2 - std::round(args.weight * 2)) > 1e-9) {
    return fail(kBadInput, "--weight must be from 1 to 1000 in steps of 0.5, not " +
                               CLI::detail::to_string(args.weight));
  }
  // --time-limit bounds the whole run: reading, then the search in what is left.
  const auto runBegun = std::chrono::steady_clock::now();
  std::optional<Deadline> deadline;
  if (args.timeLimit > 0) {
    deadline = runBegun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(args.timeLimit));
  }
  // Stopped before the search could start: no plan, as at the search's own time limit.
  const auto timeUp = [&](const ProblemFile &file) {
    plan::SearchResult result;
    result.status = plan::SearchStatus::kLimit;
    result.limit = plan::LimitHit::kTime;
    writeOutput(args.output,
                args.format == "json" ? planJson(file, result) : planText(file, result));
    return kLimit;
  };
  ProblemFile file;
  try {
    file = readProblem(args.problem, deadline);
  } catch (const ReadTimeLimit &) {
    return timeUp(ProblemFile{});
  }
  plan::SearchOptions options;
  options.weightTimesTwo = static_cast<int32_t>(std::lround(args.weight * 2));
  options.maxExpansions = args.maxExpansions;
  if (deadline) {
    options.timeLimitSeconds = args.timeLimit - elapsedSince(runBegun);
    if (options.timeLimitSeconds <= 0) return timeUp(file);
  }
  options.memoryLimitBytes =
      args.memoryLimitMb != 0 ? args.memoryLimitMb * 1024 * 1024 : defaultMemoryLimitBytes();
  const auto begun = std::chrono::steady_clock::now();
  ProgressReporter reporter(args.progress);
  if (reporter.enabled()) {
    options.progress = [&reporter](const plan::Progress &progress) { reporter.report(progress); };
  }
  plan::SearchResult result = plan::solve(file.problem, options);
  reporter.finish();
  plan::WavedPlan waved;
  const bool withWaves = args.waves && result.status == plan::SearchStatus::kPlan;
  if (withWaves) {
    waved = plan::scheduleWaves(file.problem, result.moves, rules);
    result.seconds = elapsedSince(begun);
  }
  const plan::WavedPlan *shown = withWaves ? &waved : nullptr;
  writeOutput(args.output, args.format == "json" ? planJson(file, result, shown)
                                                 : planText(file, result, shown));
  switch (result.status) {
    case plan::SearchStatus::kPlan:
      return kOk;
    case plan::SearchStatus::kNoPlan:
      return kNoPlan;
    case plan::SearchStatus::kLimit:
      return kLimit;
  }
  return kLimit;
}

struct CheckArgs {
  std::string problem;
  std::string plan;
  std::string format = "text";
};

int check(const CheckArgs &args, const plan::WaveRules &rules) {
  if (args.problem == "-" && args.plan == "-")
    return fail(kBadInput, "the problem and the plan cannot both come from standard input");
  const ProblemFile file = readProblem(args.problem);
  const PlanFile plan = readPlan(args.plan, file);
  // A plan without waves runs one move at a time.
  const std::string fault =
      plan.waves.empty()
          ? describeFault(file, plan, plan::checkPlan(file.problem, plan.moves))
          : describeFault(file, plan, plan::checkWaves(file.problem, plan.moves, plan.waves, rules),
                          rules);
  writeOutput("", checkReport(file, plan, fault, args.format));
  return fault.empty() ? kOk : kPlanRejected;
}

struct GenerateArgs {
  plan::GenerateOptions options;
  std::string output;
};

int generate(const GenerateArgs &args) {
  const std::string invalid = plan::generateOptionsError(args.options);
  if (!invalid.empty()) return fail(kBadInput, invalid);
  std::string error;
  const plan::Problem problem = plan::generate(args.options, error);
  if (!error.empty()) return fail(kBadInput, error);
  writeOutput(args.output, problemJson(problem));
  return kOk;
}

int run(int argc, char **argv) {
  CLI::App app{
      "Plans an order of single moves between capacity-limited bins that never overfills one.",
      "binmoves-plan"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Every command's options");

  SolveArgs solveArgs;
  CLI::App *solveCommand =
      app.add_subcommand("solve", "Plan the moves from the start to the target");
  solveCommand
      ->add_option("PROBLEM", solveArgs.problem, "Problem file (JSON; - for standard input)")
      ->required();
  solveCommand->add_option("--format", solveArgs.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  solveCommand
      ->add_option("--weight", solveArgs.weight,
                   "Order nodes by g + W*h; W >= 1 in steps of 0.5, 1 gives optimal plans")
      ->capture_default_str();
  solveCommand->add_option("--max-expansions", solveArgs.maxExpansions, "Stop after N expansions");
  solveCommand->add_option("--time-limit", solveArgs.timeLimit, "Stop after SECONDS")
      ->check(kPositive);
  solveCommand
      ->add_option("--memory-limit", solveArgs.memoryLimitMb,
                   "Stop when the search holds MB megabytes (default: half the memory)")
      ->check(kPositive);
  solveCommand->add_option("--progress", solveArgs.progress, "auto, always or never (on stderr)")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
  solveCommand->add_option("-o,--output", solveArgs.output, "Write the plan to FILE");
  plan::WaveRules solveRules;
  CLI::Option *wavesFlag = solveCommand->add_flag(
      "--waves", solveArgs.waves, "Group the moves into waves that run in parallel");
  addWaveRules(*solveCommand, solveRules, wavesFlag);

  CheckArgs checkArgs;
  CLI::App *checkCommand = app.add_subcommand("check", "Replay a plan and report its first fault");
  checkCommand->add_option("PROBLEM", checkArgs.problem, "Problem file (JSON)")->required();
  checkCommand
      ->add_option("PLAN", checkArgs.plan, "Plan file (JSON, as solve --format json writes)")
      ->required();
  checkCommand->add_option("--format", checkArgs.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  plan::WaveRules checkRules;
  addWaveRules(*checkCommand, checkRules, nullptr);

  GenerateArgs generateArgs;
  generateArgs.options.seed = static_cast<unsigned int>(std::time(nullptr));
  CLI::App *generateCommand = app.add_subcommand("generate", "Write a random problem");
  generateCommand->add_option("--items", generateArgs.options.items, "Items")
      ->capture_default_str();
  generateCommand->add_option("--bins", generateArgs.options.bins, "Bins")->capture_default_str();
  generateCommand
      ->add_option("--relocations", generateArgs.options.relocations,
                   "Random relocations from start to target")
      ->capture_default_str();
  generateCommand->add_option("--dimensions", generateArgs.options.dimensions, "Dimensions")
      ->capture_default_str();
  generateCommand->add_option("--seed", generateArgs.options.seed,
                              "Seed of the C library's rand (default: the clock)");
  generateCommand->add_option("-o,--output", generateArgs.output, "Write the problem to FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success &e) {
    return app.exit(e);  // --help: the usage on standard output
  } catch (const CLI::ParseError &e) {
    return fail(kBadInput, std::string(e.what()) + "\nRun 'binmoves-plan --help' for usage.");
  }

  try {
    if (*solveCommand) return solve(solveArgs, solveRules);
    if (*checkCommand) return check(checkArgs, checkRules);
    return generate(generateArgs);
  } catch (const InputError &e) {
    return fail(kBadInput, e.what());
  } catch (const OutputError &e) {
    return fail(kWriteError, e.what());
  }
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Printed without allocating: there may be no memory left for a string.
    std::fputs("binmoves-plan: out of memory\n", stderr);
    return kLimit;
  } catch (const std::length_error &) {
    // An array larger than the address space: out of memory all the same.
    std::fputs("binmoves-plan: out of memory\n", stderr);
    return kLimit;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "binmoves-plan: %s\n", e.what());
    return kBadInput;
  }
}
