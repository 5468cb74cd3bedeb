// Runs the built binmoves-plan as a user would: files in, plans out, exit
// statuses, and the same plans as the built binmoves on its own problems.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of this process's own: CTest runs the tests of this file at once.
std::string tempPath(const std::string &name) {
  return ::testing::TempDir() + "plan_cli_" + std::to_string(getpid()) + "_" + name;
}

std::string writeTemp(const std::string &name, const std::string &text) {
  std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs `command` in a subshell with its output captured; it names the
// programs as $PLAN and $BINMOVES, and may redirect their streams itself.
ProgramRun shell(const std::string &command) {
  const std::string out = tempPath("out");
  const std::string err = tempPath("err");
  const std::string line = "PLAN='" BINMOVES_PLAN_PROGRAM "' BINMOVES='" BINMOVES_PROGRAM "'; (" +
                           command + ") >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(line.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = readFile(out);
  run.err = readFile(err);
  return run;
}

// Two items of size 6 swap bins of capacity 10 through a spare bin.
const char *kSwap = R"({
  "dimensions": ["cpu"],
  "bins": [{"id": "h1", "capacity": [10]}, {"id": "h2", "capacity": [10]},
           {"id": "spare", "capacity": [10]}],
  "items": [{"id": "vm1", "size": [6], "from": "h1", "to": "h2"},
            {"id": "vm2", "size": [6], "from": "h2", "to": "h1"}]
})";

TEST(PlanCli, SolvesAndChecksAProblemFile) {
  const std::string problem = writeTemp("swap.json", kSwap);
  const ProgramRun text = shell("$PLAN solve '" + problem + "'");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "plan: 3 moves (1 temporary), cost 3, 2 misplaced at the start\n"
            "step  item  from   to\n"
            "   1  vm2   h2     spare  temporary\n"
            "   2  vm1   h1     h2\n"
            "   3  vm2   spare  h1\n");

  const ProgramRun plan =
      shell("$PLAN solve --format json '" + problem + "' -o '" + tempPath("plan.json") + "'");
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(plan.out, "");
  const json parsed = json::parse(readFile(tempPath("plan.json")));
  EXPECT_EQ(parsed["status"], "plan");
  EXPECT_EQ(parsed["cost"], 3);
  EXPECT_EQ(parsed["moves"][0],
            json({{"item", "vm2"}, {"from", "h2"}, {"to", "spare"}, {"temporary", true}}));
  EXPECT_EQ(parsed["stats"]["expansions"], 3);

  const ProgramRun check = shell("$PLAN check '" + problem + "' '" + tempPath("plan.json") + "'");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "plan ok: 3 moves, cost 3\n");
}

TEST(PlanCli, ReadsTheProblemFromStandardInput) {
  const std::string problem = writeTemp("stdin.json", kSwap);
  const ProgramRun run = shell("$PLAN solve - < '" + problem + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("plan: 3 moves", 0), 0u) << run.out;
}

TEST(PlanCli, SameInputGivesTheSameBytes) {
  const ProgramRun generated =
      shell("$PLAN generate --seed 7 --items 300 --bins 40 --relocations 15");
  ASSERT_EQ(generated.status, 0) << generated.err;
  EXPECT_EQ(shell("$PLAN generate --seed 7 --items 300 --bins 40 --relocations 15").out,
            generated.out);
  const std::string problem = writeTemp("same.json", generated.out);
  const ProgramRun first = shell("$PLAN solve '" + problem + "'");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(shell("$PLAN solve '" + problem + "'").out, first.out);
}

// Each exit status a script may see, with what goes to each stream.
TEST(PlanCli, ExitStatuses) {
  const std::string swap = writeTemp("status_swap.json", kSwap);
  // With no room in the spare bin the two items cannot pass each other.
  std::string stuck = kSwap;
  const std::string roomy = R"("id": "spare", "capacity": [10])";
  stuck.replace(stuck.find(roomy), roomy.size(), R"("id": "spare", "capacity": [5])");
  const std::string noPlan = writeTemp("status_stuck.json", stuck);
  const std::string bad =
      writeTemp("status_bad.json", R"({"bins": [{"id": "a", "capacity": 5}], "items": [)");
  const std::string wrongPlan =
      writeTemp("status_wrong.json", R"({"moves": [{"item": "vm1", "from": "h1", "to": "h2"}]})");
  struct Case {
    const char *name;
    std::string command;
    int status;
    bool stdoutEmpty;
    std::string errHas;
  };
  const std::vector<Case> cases = {
      {"plan", "$PLAN solve '" + swap + "'", 0, false, ""},
      {"help", "$PLAN --help", 0, false, ""},
      {"bad file", "$PLAN solve '" + bad + "'", 1, true, "status_bad.json:1:"},
      {"missing file", "$PLAN solve /nonexistent/problem.json", 1, true,
       "/nonexistent/problem.json: cannot open"},
      {"no command", "$PLAN", 1, true, "binmoves-plan:"},
      {"bad option", "$PLAN solve --weight 1.2 '" + swap + "'", 1, true, "--weight"},
      {"unknown option", "$PLAN solve --wieght 2 '" + swap + "'", 1, true, "wieght"},
      {"zero limit", "$PLAN solve --time-limit 0 '" + swap + "'", 1, true,
       "--time-limit: must be a number above 0, not 0"},
      {"unwritable output", "$PLAN solve '" + swap + "' -o /nonexistent/dir/plan.txt", 2, true,
       "/nonexistent/dir/plan.txt"},
      {"full disk", "$PLAN solve '" + swap + "' > /dev/full", 2, true, "write error"},
      {"no plan", "$PLAN solve '" + noPlan + "'", 3, false, ""},
      {"limit", "$PLAN solve --max-expansions 1 '" + swap + "'", 4, false, ""},
      {"wrong plan", "$PLAN check '" + swap + "' '" + wrongPlan + "'", 5, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = shell(c.command);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.empty(), c.stdoutEmpty) << run.out;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
  }
}

TEST(PlanCli, CheckNamesTheStepAndTheBin) {
  const std::string swap = writeTemp("check_swap.json", kSwap);
  const std::string plan =
      writeTemp("check_plan.json", R"({"moves": [{"item": "vm1", "from": "h1", "to": "h2"}]})");
  const ProgramRun run = shell("$PLAN check '" + swap + "' '" + plan + "'");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, "step 1: bin \"h2\": cpu 12 over capacity 10\n");
}

TEST(PlanCli, OutOfMemoryIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  const ProgramRun generated =
      shell("$PLAN generate --seed 3 --items 20000 --bins 4000 --relocations 400");
  ASSERT_EQ(generated.status, 0);
  const std::string problem = writeTemp("big.json", generated.out);
  // At weight 1 in binmoves' order the search visits every subset of the
  // moves made: its nodes outgrow the limit long before a plan.
  const ProgramRun run =
      shell("ulimit -v 20000; $PLAN solve --like-binmoves --weight 1 '" + problem + "'");
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(run.err, "binmoves-plan: out of memory\n");
  EXPECT_EQ(run.out, "");
#endif
}

TEST(PlanCli, WavesAreWrittenAndChecked) {
  const ProgramRun generated =
      shell("$PLAN generate --seed 5 --items 400 --bins 60 --relocations 40");
  ASSERT_EQ(generated.status, 0) << generated.err;
  const std::string problem = writeTemp("waves_problem.json", generated.out);
  const std::string planPath = tempPath("waves_plan.json");
  const ProgramRun solved = shell("$PLAN solve --waves --max-in 1 --max-out 1 --format json '" +
                                  problem + "' -o '" + planPath + "'");
  ASSERT_EQ(solved.status, 0) << solved.err;
  const json plan = json::parse(readFile(planPath));
  const int waves = plan["waves"];
  EXPECT_GE(waves, plan["wave_lower_bound"].get<int>());
  EXPECT_LE(waves, static_cast<int>(plan["moves"].size()));
  EXPECT_EQ(plan["moves"].back()["wave"], waves);

  // Valid under its own limits; looser limits accept it, tighter ones do not.
  EXPECT_EQ(shell("$PLAN check --max-in 1 --max-out 1 '" + problem + "' '" + planPath + "'").status,
            0);
  EXPECT_EQ(shell("$PLAN check '" + problem + "' '" + planPath + "'").status, 0);
  const ProgramRun tight = shell("$PLAN check --max-moves 1 '" + problem + "' '" + planPath + "'");
  if (static_cast<int>(plan["moves"].size()) > waves) {
    EXPECT_EQ(tight.status, 5);
    EXPECT_NE(tight.out.find(", over --max-moves 1"), std::string::npos) << tight.out;
  }

  // Without --waves the rules are refused as usage.
  const ProgramRun usage = shell("$PLAN solve --max-in 1 '" + problem + "'");
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.err.find("--max-in requires --waves"), std::string::npos) << usage.err;
}

TEST(PlanCli, WaveTextShowsEachWaveAndTheLoadsItLeaves) {
  const std::string problem = writeTemp("wave_text.json", kSwap);
  const ProgramRun run = shell("$PLAN solve --waves '" + problem + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "plan: 3 moves (1 temporary) in 3 waves (at least 3: chain 3, bin limits 0, move limit "
            "0), cost 3, 2 misplaced at the start\n"
            "wave 1\n"
            "  step  item  from   to\n"
            "     1  vm2   h2     spare  temporary\n"
            "  after wave 1: h2 cpu 0/10; spare cpu 6/10\n"
            "wave 2\n"
            "  step  item  from   to\n"
            "     2  vm1   h1     h2\n"
            "  after wave 2: h1 cpu 0/10; h2 cpu 6/10\n"
            "wave 3\n"
            "  step  item  from   to\n"
            "     3  vm2   spare  h1\n"
            "  after wave 3: h1 cpu 6/10; spare cpu 0/10\n");
}

// The moves of the path binmoves prints at clock `seed`, from the start.
std::vector<json> binmovesMoves(unsigned seed) {
  const ProgramRun run =
      // A sanitized build checks that its runtime is loaded first; the clock
      // library only replaces time(), so the order does not matter here.
      shell(
          "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
          "LD_PRELOAD='" BINMOVES_FIXED_CLOCK "' BINMOVES_FIXED_TIME=" +
          std::to_string(seed) + " $BINMOVES");
  std::vector<std::vector<int>> nodes;
  std::istringstream lines(run.out);
  std::string line;
  bool path = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Solution found!", 0) == 0) path = true;
    if (!path || line.rfind("node: ", 0) != 0) continue;
    std::vector<int> bins;
    std::istringstream fields(line.substr(6));
    // Each bin is followed by " ,".
    int bin = 0;
    char comma = 0;
    while (fields >> bin >> comma) bins.push_back(bin);
    nodes.push_back(bins);
  }
  EXPECT_GE(nodes.size(), 2u) << run.out;
  std::vector<json> moves;
  // The path runs from the goal back to the start.
  for (std::size_t k = nodes.size(); k-- > 1;) {
    for (std::size_t i = 0; i < nodes[k].size(); ++i) {
      if (nodes[k][i] != nodes[k - 1][i])
        moves.push_back({{"item", i}, {"from", nodes[k][i]}, {"to", nodes[k - 1][i]}});
    }
  }
  return moves;
}

TEST(PlanCli, SamePlansAsTheBuiltBinmoves) {
  for (const unsigned seed : {1u, 2u, 3u, 1766300000u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string problem = tempPath("seed.json");
    ASSERT_EQ(
        shell("$PLAN generate --seed " + std::to_string(seed) + " -o '" + problem + "'").status, 0);
    const ProgramRun run = shell("$PLAN solve --like-binmoves --format json '" + problem + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<json> moves;
    const json plan = json::parse(run.out);
    for (json move : plan["moves"]) {
      move.erase("temporary");
      moves.push_back(move);
    }
    EXPECT_EQ(moves, binmovesMoves(seed));
  }
}

}  // namespace
