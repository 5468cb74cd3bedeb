#include "cli/display.h"

#include <algorithm>

namespace cli {

namespace {

bool plainToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '!' && c <= '~' && c != '"' && c != '\\';
  });
}

// Whether valid UTF-8 holds a character that moves or hides text on a
// terminal beyond the ASCII controls JSON escapes anyway: C1 controls
// (U+0080 to U+009F), line and paragraph separators (U+2028, U+2029) and
// bidirectional overrides (U+202A to U+202E, U+2066 to U+2069).
bool movesText(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (std::size_t k = 0; k + 1 < text.size(); ++k) {
    if (byte(k) == 0xC2 && byte(k + 1) >= 0x80 && byte(k + 1) <= 0x9F) return true;
    if (k + 2 < text.size() && byte(k) == 0xE2) {
      const unsigned second = byte(k + 1);
      const unsigned third = byte(k + 2);
      if (second == 0x80 && third >= 0xA8 && third <= 0xAE) return true;
      if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
    }
  }
  return false;
}

}  // namespace

std::string quotedId(const nlohmann::json &id) {
  using nlohmann::json;
  std::string text = id.dump(-1, ' ', false, json::error_handler_t::replace);
  if (!movesText(text)) return text;
  return id.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::size_t displayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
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
