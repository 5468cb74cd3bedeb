// Runs the built binmoves-plan on inputs that are hard to read: too little
// memory, files far larger than their problem, NUL bytes, folders, pipes and
// FIFOs, and a time limit that runs out while the file is still being read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using run_program::ProgramRun;

constexpr const char *kScratch = "plan_input_";

std::string tempPath(const std::string &name) { return run_program::tempPath(kScratch, name); }

std::string writeTemp(const std::string &name, const std::string &text) {
  return run_program::writeTemp(kScratch, name, text);
}

// Runs `command` with its output captured; it names the program as $PLAN.
ProgramRun shell(const std::string &command) {
  return run_program::shell(kScratch, "PLAN='" BINMOVES_PLAN_PROGRAM "'", command);
}

const char *kSmall = R"({"capacity": 10, "bins": [{"id": "h1"}, {"id": "h2"}],
  "items": [{"id": "a", "size": 6, "from": "h1", "to": "h2"}]})";

TEST(PlanInput, OutOfMemoryWhileReadingIsStatus4NotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
#endif
  // A problem of 1.3 MB; below about 10 MB of address space its reading runs
  // out of memory, which once aborted in the document's destructor.
  const std::string problem = tempPath("mid.json");
  ASSERT_EQ(shell("$PLAN generate --seed 3 --items 20000 --bins 2000 --relocations 500 "
                  "--dimensions 2 -o '" +
                  problem + "'")
                .status,
            0);
  const std::string plan = writeTemp("empty-plan.json", R"({"moves": []})");
  const std::string check = "; $PLAN check '" + problem + "' '" + plan + "'";
  int outOfMemory = 0, read = 0;
  for (int kb = 6000; kb <= 20000; kb += 1000) {
    SCOPED_TRACE(kb);
    std::string command = "ulimit -v " + std::to_string(kb);
    command += check;
    const ProgramRun run = shell(command);
    if (run.status == 127) continue;  // too little even to load the program
    if (run.status == 4) {
      EXPECT_EQ(run.err, "binmoves-plan: out of memory\n");
      ++outOfMemory;
    } else {
      // Read whole: the empty plan leaves items off target.
      EXPECT_EQ(run.status, 5) << run.err;
      ++read;
    }
  }
  EXPECT_GT(outOfMemory, 0) << "no limit was low enough to matter";
  EXPECT_GT(read, 0) << "no limit was high enough to read the problem";
}

TEST(PlanInput, AHugeFileOfEmptyItemsIsRejectedInLittleMemory) {
  // 40 MB of "{}," once took 30 times that in memory before its first
  // fault was reported; the reader now keeps nothing after that fault.
  const std::string path = tempPath("empty-items.json");
  {
    std::ofstream out(path, std::ios::binary);
    out << R"({"bins": [], "items": [)";
    const std::string block = [] {
      std::string text;
      for (int k = 0; k < 1000; ++k) text += "{}, ";
      return text;
    }();
    for (int k = 0; k < 10'000; ++k) out << block;
    out << "{}]}";
  }
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 200000; ";
#endif
  const ProgramRun run = shell(limit + "$PLAN solve '" + path + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "binmoves-plan: " + path +
                         ": items[0]: missing field \"id\" (a non-empty string or a non-negative "
                         "integer)\n");
  EXPECT_EQ(run.out, "");
}

TEST(PlanInput, NulBytesAreFaultsWithTheirPlace) {
  struct Case {
    const char *fault;
    std::string text;
    std::string message;  // after the file name
  };
  const std::string valid = R"({"bins": [], "items": []})";
  const std::vector<Case> cases = {
      {"after the object", valid + std::string("\0", 1) + "garbage", ":1:26: "},
      {"between tokens", "{\"bins\": [],\n" + std::string("\0", 1) + " \"items\": []}", ":2:1: "},
      {"in a string", R"({"bins": [{"id": "h)" + std::string("\0", 1) + R"("}], "items": []})",
       ":1:20: "},
      {"the whole file", std::string(3, '\0'), ":1:1: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string path = writeTemp("nul.json", c.text);
    const ProgramRun run = shell("$PLAN solve '" + path + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "binmoves-plan: " + path + c.message +
                           "unexpected NUL byte; JSON text cannot contain one\n");
    EXPECT_EQ(run.out, "");
    // The same from standard input.
    const ProgramRun piped = shell("$PLAN solve - < '" + path + "'");
    EXPECT_EQ(piped.err, "binmoves-plan: <stdin>" + c.message +
                             "unexpected NUL byte; JSON text cannot contain one\n");
  }
}

TEST(PlanInput, FoldersPipesFifosAndMissingFiles) {
  const std::string problem = writeTemp("small.json", kSmall);
  const std::string folder = tempPath("folder");
  ASSERT_EQ(shell("mkdir -p '" + folder + "'").status, 0);

  ProgramRun run = shell("$PLAN solve '" + folder + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "binmoves-plan: " + folder + ": is a folder\n");
  run = shell("$PLAN check '" + problem + "' '" + folder + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "binmoves-plan: " + folder + ": is a folder\n");
  run = shell("$PLAN solve - < '" + folder + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "binmoves-plan: <stdin>: is a folder\n");

  run = shell("$PLAN solve '" + folder + "/none.json'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "binmoves-plan: " + folder + "/none.json: cannot open: No such file or directory\n");

  const std::string expected =
      "plan: 1 move (0 temporary), 6 load moved, cost 1, 1 misplaced at the start\n";
  run = shell("cat '" + problem + "' | $PLAN solve -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);

  const std::string fifo = tempPath("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  run = shell("cat '" + problem + "' > '" + fifo + "' & $PLAN solve '" + fifo + "'; wait");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  unlink(fifo.c_str());

  // Read one block at a time from a pipe: a fault after the first block
  // still has its line and column.
  const std::string late = std::string(R"({"bins": [], "items": [], "pad": ")") +
                           std::string(100'000, 'x') + "\",\n\n   ]";
  const std::string latePath = writeTemp("late.json", late);
  run = shell("cat '" + latePath + "' | $PLAN solve -");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "binmoves-plan: <stdin>:3:4: unexpected ']'; expected a field name in quotes\n");
}

TEST(PlanInput, TheTimeLimitCoversReading) {
  // A pipe that never ends: reading waits for it no longer than the limit.
  const std::string fifo = tempPath("stalled");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProgramRun run =
      shell("{ $PLAN solve --time-limit 0.2 --format json - < '" + fifo + "'; } 3<>'" + fifo + "'");
  unlink(fifo.c_str());
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json result = nlohmann::json::parse(run.out);
  EXPECT_EQ(result["status"], "limit");
  EXPECT_EQ(result["limit"], "time");
  EXPECT_EQ(result["moves"], nlohmann::json::array());
  EXPECT_EQ(result["stats"]["expansions"], 0);

  // A file too large to read in the time given: the same, in text.
  const std::string large = tempPath("large.json");
  ASSERT_EQ(shell("$PLAN generate --seed 1 --items 400000 --bins 40000 --relocations 1000 -o '" +
                  large + "'")
                .status,
            0);
  run = shell("$PLAN solve --time-limit 0.001 '" + large + "'");
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(run.out,
            "limit: the search stopped at its time limit after 0 expansions, with no plan\n");
  run = shell("$PLAN solve --time-limit 0.001 --format json '" + large + "'");
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["status"], "limit");
  unlink(large.c_str());
}

}  // namespace
