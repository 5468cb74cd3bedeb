// Reading the planner's JSON files: a problem, and the moves of a plan.
//
// A problem file holds `dimensions` (optional), a top-level `capacity`
// (optional, for bins without one), `bins` and `items`; see the README for
// every field. The whole file is checked before anything uses it: syntax,
// unknown and missing fields, types, numbers (non-negative integers), array
// lengths, duplicate ids, bins that `from` or `to` name, pinned items with
// another target, and the start and target loads against capacity. The
// first fault found throws InputError with a complete message that names the
// file and the place: "FILE:LINE:COLUMN: ..." for syntax, "FILE: items[3]:
// ..." for a field, "FILE: bin \"h1\": memory 70 over capacity 64 at the
// start" for a load. Structure comes before loads; bins are read before
// items, each array by index and each object's fields in file order, so
// the order of the fields in the file does not change which fault is
// reported. Files nested deeper than 64 levels, with a NUL byte, with more
// than 64 dimensions, or with more than 2^31 - 1 bins or items are refused
// the same way.
//
// The text is read as a stream of parser events that fill the problem
// directly: the readers hold the problem being built and a few fields of the
// object being read, never a document tree or the whole text, so reading
// takes memory in proportion to the problem, not to the file. After the
// first fault they keep only what an earlier fault needs (a syntax error
// further on still wins), so a huge malformed file costs no memory to
// reject. Running out of memory while reading throws std::bad_alloc and
// nothing else.
//
// Ids are kept exactly as the file gave them (a non-empty string or a
// non-negative integer) so that every output writes them back unchanged.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plan/check.h"
#include "plan/problem.h"

namespace cli {

// Bad input: the message is complete and ready for standard error.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading went past its deadline; what() names the file.
class ReadTimeLimit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A point in time after which a reader stops with ReadTimeLimit.
using Deadline = std::chrono::steady_clock::time_point;

struct ProblemFile {
  plan::Problem problem;
  // Names of the dimensions; empty when the file gave no `dimensions`.
  std::vector<std::string> dimensionNames;
  std::vector<nlohmann::json> binIds;    // by bin number
  std::vector<nlohmann::json> itemIds;   // by item number
  std::vector<nlohmann::json> groupIds;  // by group number; empty: groups have no ids
};

// Reads the problem in file `path` ("-" for standard input). Throws
// InputError for a file that cannot be read or a malformed problem, and
// ReadTimeLimit once `deadline`, if given, has passed.
ProblemFile readProblem(const std::string &path, const std::optional<Deadline> &deadline = {});

// The same from a text in memory; `fileName` is used in messages only ("-"
// reads as "<stdin>").
ProblemFile parseProblem(std::string_view text, const std::string &fileName);

// The moves of a plan file: an object with an array `moves` of objects with
// `item`, `from` and `to`, and, in a plan that has waves, `wave` (a number
// from 1) on every move; other fields are allowed and ignored. Ids the
// problem does not know become -1 in the moves, and `unknown` receives, for
// each move, the texts of those ids for messages (empty for a known id). A
// malformed plan file throws InputError like a malformed problem file.
struct PlanFile {
  plan::PlanMoves moves;
  struct Unknown {
    std::string item, from, to;  // idText of the unknown id, or empty
  };
  std::vector<Unknown> unknown;  // one per move
  std::vector<int32_t> waves;    // the wave of each move; empty in a plan without waves
};
PlanFile readPlan(const std::string &path, const ProblemFile &problem);
PlanFile parsePlan(std::string_view text, const std::string &fileName, const ProblemFile &problem);

// An id as messages show it: a string in JSON quotes, an integer as digits.
std::string idText(const nlohmann::json &id);

// The name of dimension d in messages: its name from the file (as shownName
// shows it), or "load" when the file has a single unnamed dimension, or
// "dimension N" (1-based).
std::string dimensionName(const ProblemFile &problem, int32_t dimension);

}  // namespace cli
