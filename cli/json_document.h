// A JSON document as the planner's readers see it. readDocument either
// returns the whole document or throws InputError with the first fault as
// "NAME:LINE:COLUMN: cause", for a syntax error or for nesting deeper than
// kMaxDepth levels. Unlike json::parse, objects keep every field in file
// order, a repeated field as a second entry, and each non-integer number
// keeps the text the file gave it (2.0 stays "2.0") for messages.
// Internal to the readers of problem_json.h.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cli::json_detail {

// Objects keep their fields in file order, so that faults are reported in
// the order a reader meets them.
using Json = nlohmann::ordered_json;

// Deeper files are refused while they are read: nlohmann's copy and dump
// recurse, and a file nested 100,000 deep overflows the stack there. A
// problem or plan file needs four levels.
constexpr std::size_t kMaxDepth = 64;

// A place in the file, such as items[3].size[1]; built on the stack as the
// reader descends, and written out only for a message. A step refers to its
// parent, so a Path lives no longer than the Path it came from.
struct Path {
  const Path *parent = nullptr;
  std::string_view key;  // a field, when not isIndex
  std::size_t index = 0;
  bool isIndex = false;

  Path field(std::string_view name) const { return Path{this, name, 0, false}; }
  Path at(std::size_t i) const { return Path{this, {}, i, true}; }

  // "items[3].size[1]"; empty for the top level.
  std::string str() const;
  // Appends one step to `out` as str writes it.
  static void appendStep(std::string &out, const Path &step);
};

struct Document {
  Json root;
  std::unordered_map<std::string, std::string> floatText;  // by Path::str
};

// Reads a whole document, or throws InputError for its syntax or depth;
// `name` is the display name, used in messages.
Document readDocument(std::string_view text, const std::string &name);

}  // namespace cli::json_detail
