// What the problem and plan readers share. A Reader checks values of a
// Document and turns the first fault into InputError "NAME: PATH: message"
// ("NAME: message" at the top level); every check either returns a valid
// value or throws, so a reader stops at the first fault. An IdIndex numbers
// ids, strings and integers apart ("1" and 1 are different ids).
// Internal to the readers of problem_json.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/json_document.h"
#include "plan/problem.h"

namespace cli::json_detail {

// `text` as a JSON string, for messages.
std::string inQuotes(std::string_view text);

// The checks shared by both readers: the messages, the fields of an object,
// numbers and ids. The document must outlive the reader.
class Reader {
 public:
  Reader(const std::string &fileName, const Document &document);

  [[noreturn]] void fail(const Path &path, const std::string &message) const;

  // What a value is, for "expected ..., got WHAT".
  std::string describe(const Json &value, const Path &path) const;

  [[noreturn]] void wrongType(const Json &value, const Path &path,
                              const std::string &expected) const;

  // Calls `read(k, value, path)` for each field in file order, k being its
  // place in `known`. An unknown field is an error unless `othersAllowed`;
  // a known field given twice always is.
  template <typename Read>
  void forEachField(const Json &object, const Path &path,
                    const std::vector<std::string_view> &known, bool othersAllowed,
                    Read read) const {
    std::vector<bool> seen(known.size(), false);
    for (const auto &[name, value] : object.get_ref<const Json::object_t &>()) {
      const auto found = std::find(known.begin(), known.end(), name);
      if (found == known.end()) {
        if (othersAllowed) continue;
        unknownField(path, name, known);
      }
      const auto k = static_cast<std::size_t>(found - known.begin());
      if (seen[k]) fail(path, "field " + inQuotes(name) + " given twice");
      seen[k] = true;
      read(k, value, path.field(*found));
    }
  }

  static bool isNonNegativeInteger(const Json &value);

  plan::Amount amount(const Json &value, const Path &path) const;

  static std::string idExpected();

  // Checks that `value` is an id: a non-empty string or a non-negative
  // integer.
  const Json &id(const Json &value, const Path &path) const;

  // A checked id as the problem keeps it.
  static nlohmann::json keptId(const Json &id);

 private:
  // Fails for a field not in `known`, suggesting a known one if it is close.
  [[noreturn]] void unknownField(const Path &path, std::string_view name,
                                 const std::vector<std::string_view> &known) const;

  std::string name_;
  const std::unordered_map<std::string, std::string> &floatText_;
};

// Numbers from ids, with strings and integers kept apart: "1" and 1 are
// different ids. Works on both document types: the problem keeps its ids as
// nlohmann::json, the documents being read are ordered_json.
class IdIndex {
 public:
  void reserve(std::size_t count) {
    byString_.reserve(count);
    byNumber_.reserve(count);
  }

  // Adds `id` as number `number`; returns the number of an earlier equal
  // id instead, if there is one.
  template <typename Id>
  std::optional<int32_t> add(const Id &id, int32_t number) {
    if (id.is_string()) {
      const auto [it, added] = byString_.emplace(id.template get<std::string>(), number);
      return added ? std::nullopt : std::optional(it->second);
    }
    const auto [it, added] = byNumber_.emplace(id.template get<uint64_t>(), number);
    return added ? std::nullopt : std::optional(it->second);
  }

  // The number of a valid id, if it is known.
  template <typename Id>
  std::optional<int32_t> find(const Id &id) const {
    if (id.is_string()) {
      const auto it = byString_.find(id.template get_ref<const std::string &>());
      return it == byString_.end() ? std::nullopt : std::optional(it->second);
    }
    const auto it = byNumber_.find(id.template get<uint64_t>());
    return it == byNumber_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  std::unordered_map<std::string, int32_t> byString_;
  std::unordered_map<uint64_t, int32_t> byNumber_;
};

}  // namespace cli::json_detail
