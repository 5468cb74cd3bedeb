#include "cli/json_reader.h"

#include <limits>

#include "cli/display.h"
#include "cli/io.h"
#include "cli/problem_json.h"

namespace cli::json_detail {
namespace {

// Optimal string alignment distance: edits, with a swap of neighbours as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char &c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The known field a misspelt one most likely meant, if one is close.
std::optional<std::string_view> nearestField(std::string_view name,
                                             const std::vector<std::string_view> &known) {
  if (name.size() > 32) return std::nullopt;
  const std::string lower = lowered(name);
  std::optional<std::string_view> best;
  std::size_t bestDistance = 0;
  for (std::string_view candidate : known) {
    const std::size_t distance = editDistance(lower, candidate);
    if (distance > 2 || 2 * distance > candidate.size()) continue;
    if (!best || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

std::string inQuotes(std::string_view text) { return quotedId(Json(std::string(text))); }

Reader::Reader(const std::string &fileName, const Document &document)
    : name_(displayName(fileName)), floatText_(document.floatText) {}

void Reader::fail(const Path &path, const std::string &message) const {
  const std::string place = path.str();
  throw InputError(name_ + ": " + (place.empty() ? "" : place + ": ") + message);
}

std::string Reader::describe(const Json &value, const Path &path) const {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::string:
      return value.get_ref<const std::string &>().empty() ? "an empty string" : "a string";
    case Json::value_t::array:
      return value.empty() ? "an empty array"
                           : "an array of " + std::to_string(value.size()) +
                                 (value.size() == 1 ? " entry" : " entries");
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float: {
      const auto text = floatText_.find(path.str());
      return text != floatText_.end() ? text->second : value.dump();
    }
    default:
      return "binary data";
  }
}

void Reader::wrongType(const Json &value, const Path &path, const std::string &expected) const {
  fail(path, "expected " + expected + ", got " + describe(value, path));
}

void Reader::unknownField(const Path &path, std::string_view name,
                          const std::vector<std::string_view> &known) const {
  std::string message = "unknown field " + inQuotes(name);
  if (const auto nearest = nearestField(name, known)) {
    message += "; did you mean " + inQuotes(*nearest) + "?";
  }
  fail(path, message);
}

bool Reader::isNonNegativeInteger(const Json &value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

plan::Amount Reader::amount(const Json &value, const Path &path) const {
  if (isNonNegativeInteger(value)) return value.get<uint64_t>();
  if (value.is_number_float()) {
    // An integer too large for 64 bits reaches us as a float.
    const std::string text = describe(value, path);
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      fail(path, text + " is too large (at most " +
                     std::to_string(std::numeric_limits<plan::Amount>::max()) + ")");
    }
  }
  wrongType(value, path, "a non-negative integer");
}

std::string Reader::idExpected() { return "a non-empty string or a non-negative integer"; }

const Json &Reader::id(const Json &value, const Path &path) const {
  const bool valid = value.is_string() ? !value.get_ref<const std::string &>().empty()
                                       : isNonNegativeInteger(value);
  if (!valid) wrongType(value, path, idExpected());
  return value;
}

nlohmann::json Reader::keptId(const Json &id) {
  if (id.is_string()) return id.get<std::string>();
  return id.get<uint64_t>();
}

}  // namespace cli::json_detail
