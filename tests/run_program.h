// Helpers for the tests that run a built program in a shell: scratch files
// of the test process's own, and a command's exit status and output.
//
// CTest runs the tests of one file at once, each in a process of its own, so
// every scratch path carries a prefix for the test file and the process id.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace run_program {

// What a command did: its exit status (128 + the signal if one ended it),
// and all it wrote to its standard output and error.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// The whole file at `path`; empty when it cannot be read.
inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "TEMPDIR" + prefix + "PID_" + name.
inline std::string tempPath(const std::string &prefix, const std::string &name) {
  return ::testing::TempDir() + prefix + std::to_string(getpid()) + "_" + name;
}

// Writes `text` to tempPath(prefix, name) and returns that path.
inline std::string writeTemp(const std::string &prefix, const std::string &name,
                             const std::string &text) {
  std::string path = tempPath(prefix, name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs `command` in a subshell after the shell assignments `variables`
// (such as "PLAN='/path'"), its output captured in the scratch files "out"
// and "err" of `prefix`. The command may redirect its streams itself.
inline ProgramRun shell(const std::string &prefix, const std::string &variables,
                        const std::string &command) {
  const std::string out = tempPath(prefix, "out");
  const std::string err = tempPath(prefix, "err");
  const std::string line = variables + "; (" + command + ") >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(line.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = readFile(out);
  run.err = readFile(err);
  return run;
}

}  // namespace run_program
