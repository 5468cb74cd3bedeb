#include "cli/display.h"

#include <algorithm>

namespace cli {

namespace {

bool plainToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '!' && c <= '~' && c != '"' && c != '\\';
  });
}

}  // namespace

std::string quotedId(const nlohmann::json &id) {
  // ensure_ascii: no raw non-ASCII, so no bidirectional overrides or C1
  // controls reach a terminal.
  return id.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string shownId(const nlohmann::json &id) {
  if (id.is_string()) return shownName(id.get_ref<const std::string &>());
  return quotedId(id);
}

std::string shownName(std::string_view name) {
  if (plainToken(name)) return std::string(name);
  return quotedId(nlohmann::json(std::string(name)));
}

}  // namespace cli
