// Runs the built program as a user would and checks what it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/problem.h"
#include "tests/run_program.h"

extern char **environ;

namespace {

// Any second will do; the same second always draws the same problem.
constexpr const char *kFixedTime = "1766300000";

struct ProgramRun {
  pid_t pid = -1;
  std::string outPath, errPath;
  int status = -1;
  std::string out, err;
};

using run_program::readFile;

// Starts the program with `args`, its clock fixed at kFixedTime, and its
// standard output sent to `outPath` (a fresh file when empty). With a
// `memoryLimitKiB`, a shell starts it with its address space limited to that
// many KiB (ulimit -v, that is RLIMIT_AS).
ProgramRun start(const std::string &name, std::vector<std::string> args,
                 const std::string &outPath = "", long memoryLimitKiB = 0) {
  ProgramRun run;
  const std::string dir = ::testing::TempDir();
  run.outPath = outPath.empty() ? dir + "binmoves_" + name + ".out" : outPath;
  run.errPath = dir + "binmoves_" + name + ".err";

  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back(std::string("LD_PRELOAD=") + BINMOVES_FIXED_CLOCK);
  env.push_back(std::string("BINMOVES_FIXED_TIME=") + kFixedTime);
  // A sanitized build wants its runtime loaded first; the clock library only
  // replaces time(), so the order does not matter here.
  const char *asanOptions = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") +
                ":verify_asan_link_order=0");

  args.insert(args.begin(), BINMOVES_PROGRAM);
  std::string path = BINMOVES_PROGRAM;
  if (memoryLimitKiB != 0) {
    path = "/bin/sh";
    args.insert(
        args.begin(),
        {path, "-c", "ulimit -v " + std::to_string(memoryLimitKiB) + " && exec \"$0\" \"$@\""});
  }
  std::vector<char *> argv, envp;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  EXPECT_EQ(posix_spawn(&run.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void finish(ProgramRun &run) {
  ASSERT_EQ(waitpid(run.pid, &run.status, 0), run.pid);
  // A device such as /dev/full reads as endless zeros: only files this test
  // made are read back.
  if (run.outPath.rfind(::testing::TempDir(), 0) == 0) run.out = readFile(run.outPath);
  run.err = readFile(run.errPath);
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Parses a node line back into its bins; empty when it is not one.
std::vector<int32_t> binsOf(const std::string &line) {
  const std::string prefix = "node: ";
  if (line.rfind(prefix, 0) != 0) return {};
  std::vector<int32_t> bins;
  std::size_t pos = prefix.size();
  while (pos < line.size()) {
    const std::size_t comma = line.find(" ,", pos);
    if (comma == std::string::npos) return {};
    bins.push_back(std::stoi(line.substr(pos, comma - pos)));
    pos = comma + 2;
  }
  return bins;
}

std::string printed(const ANode &node) {
  std::ostringstream text;
  text << "node: ";
  for (int32_t i = 0; i < node.itemCount; ++i) text << node.binOf(i) << " ,";
  return text.str();
}

bool isProgressLine(const std::string &line) {
  std::istringstream in(line);
  std::string expansion, open, openSize, close, closeSize, rest;
  long long counter = -1, opened = -1, closed = -1;
  in >> expansion >> counter >> open >> openSize >> opened >> close >> closeSize >> closed;
  return expansion == "expansion:" && open == "open" && openSize == "size" && close == "close" &&
         closeSize == "size" && counter >= 0 && opened >= 0 && closed >= 0 && !(in >> rest) &&
         line == "expansion: " + std::to_string(counter) + " open size " + std::to_string(opened) +
                     " close size " + std::to_string(closed);
}

TEST(BinmovesTest, PrintsAValidPathAndIgnoresArguments) {
  // Two full runs at once: plain, and with arguments that must change nothing.
  ProgramRun plain = start("plain", {});
  ProgramRun withArgs = start("args", {"--help", "-n", "7", "extra"});
  finish(plain);
  finish(withArgs);

  ASSERT_TRUE(WIFEXITED(plain.status));
  EXPECT_EQ(WEXITSTATUS(plain.status), 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(withArgs.status, plain.status);
  EXPECT_EQ(withArgs.out, plain.out);

  // The start and goal lines are the problem that the clock's second draws.
  auto [startNode, goalNode] = makeProblem(static_cast<unsigned int>(std::stoul(kFixedTime)));
  const std::vector<std::string> lines = linesOf(plain.out);
  ASSERT_EQ(plain.out.back(), '\n');
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], printed(*startNode));
  EXPECT_EQ(lines[1], printed(*goalNode));
  EXPECT_EQ(lines[2], "Starting A*");

  // Progress lines every 1000 expansions, then the result and a final one.
  std::size_t at = 3;
  unsigned int expected = 1000;
  while (at < lines.size() && lines[at] != "Solution found!") {
    ASSERT_TRUE(isProgressLine(lines[at])) << lines[at];
    EXPECT_EQ(lines[at].rfind("expansion: " + std::to_string(expected) + " ", 0), 0u);
    expected += 1000;
    ++at;
  }
  ASSERT_LT(at + 1, lines.size());
  EXPECT_TRUE(isProgressLine(lines[at + 1])) << lines[at + 1];

  // The path runs from the goal back to the start, one move at a time and
  // within capacity, and its length closes the output.
  std::vector<std::vector<int32_t>> path;
  for (std::size_t k = at + 2; k + 1 < lines.size(); ++k) {
    path.push_back(binsOf(lines[k]));
    ASSERT_EQ(path.back().size(), 500u) << lines[k];
  }
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(lines.back(), "Lines: " + std::to_string(path.size()));
  EXPECT_EQ(lines[at + 2], lines[1]);
  EXPECT_EQ(lines[lines.size() - 2], lines[0]);
  for (std::size_t k = 0; k < path.size(); ++k) {
    std::vector<int32_t> loads(100, 0);
    for (int32_t i = 0; i < 500; ++i) loads.at(path[k][i]) += startNode->sizes[i];
    for (int32_t load : loads) EXPECT_LE(load, 100) << "path step " << k;
    if (k == 0) continue;
    int changed = 0;
    for (int32_t i = 0; i < 500; ++i) changed += path[k][i] != path[k - 1][i];
    EXPECT_EQ(changed, 1) << "path step " << k;
  }
}

TEST(BinmovesTest, FailedWriteIsReported) {
  ProgramRun full = start("full", {}, "/dev/full");
  finish(full);
  ASSERT_TRUE(WIFEXITED(full.status));
  EXPECT_EQ(WEXITSTATUS(full.status), 2);
  EXPECT_EQ(full.err, "binmoves: write error on standard output: No space left on device\n");
}

// Under an address-space limit of 14 MB the program gets as far as the
// search, which then runs out of memory: it says so on standard error and
// ends with status 3, having written only lines of a full run. (A sanitized
// build reserves far more address space than that, so it cannot run there.)
TEST(BinmovesTest, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
  ProgramRun full = start("unlimited", {});
  ProgramRun limited = start("limited", {}, "", 14000);
  finish(full);
  finish(limited);
  ASSERT_TRUE(WIFEXITED(limited.status));
  EXPECT_EQ(WEXITSTATUS(limited.status), 3);
  EXPECT_EQ(limited.err, "binmoves: out of memory\n");
  EXPECT_EQ(full.out.compare(0, limited.out.size(), limited.out), 0)
      << "the lines written before are not those of a full run";
  EXPECT_LT(limited.out.size(), full.out.size());
}

}  // namespace
