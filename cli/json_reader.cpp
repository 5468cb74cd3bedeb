#include "cli/json_reader.h"

#include <algorithm>
#include <utility>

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

std::string inQuotes(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string idExpected() { return "a non-empty string or a non-negative integer"; }

std::string entryPlace(std::string_view array, uint64_t index) {
  std::string place(array);
  place += '[';
  place += std::to_string(index);
  place += ']';
  return place;
}

std::optional<std::size_t> FieldNames::find(std::string_view name) const {
  const auto found = std::find(names_.begin(), names_.end(), name);
  if (found == names_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names_.begin());
}

std::string FieldNames::unknown(std::string_view name) const {
  std::string message = "unknown field " + inQuotes(name);
  if (const auto nearest = nearestField(name, names_)) {
    message += "; did you mean " + inQuotes(*nearest) + "?";
  }
  return message;
}

nlohmann::json takeId(Scalar &id) {
  if (id.kind == Scalar::Kind::kString) return std::move(*id.text);
  return id.unsigned_;
}

std::string idText(const Scalar &id) {
  if (id.kind == Scalar::Kind::kString) return inQuotes(*id.text);
  return std::to_string(id.unsigned_);
}

std::optional<int32_t> IdIndex::add(const nlohmann::json &id, int32_t number) {
  if (id.is_string()) {
    const auto [it, added] = byString_.emplace(id.get_ref<const std::string &>(), number);
    return added ? std::nullopt : std::optional(it->second);
  }
  const auto [it, added] = byNumber_.emplace(id.get<uint64_t>(), number);
  return added ? std::nullopt : std::optional(it->second);
}

std::optional<int32_t> IdIndex::find(const nlohmann::json &id) const {
  if (id.is_string()) {
    const auto it = byString_.find(id.get_ref<const std::string &>());
    return it == byString_.end() ? std::nullopt : std::optional(it->second);
  }
  const auto it = byNumber_.find(id.get<uint64_t>());
  return it == byNumber_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<int32_t> IdIndex::find(const Scalar &id) const {
  if (id.kind == Scalar::Kind::kString) {
    const auto it = byString_.find(*id.text);
    return it == byString_.end() ? std::nullopt : std::optional(it->second);
  }
  const auto it = byNumber_.find(id.unsigned_);
  return it == byNumber_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace cli::json_detail
