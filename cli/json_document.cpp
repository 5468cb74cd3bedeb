#include "cli/json_document.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/problem_json.h"

namespace cli::json_detail {
namespace {

// Builds the document from nlohmann's SAX events. Compared with json::parse
// it gives three things: a repeated field is kept as a second entry (so that
// it can be reported, instead of silently overwriting the first), the text
// of every non-integer number is kept for messages (2.0 stays "2.0"), and
// nesting beyond kMaxDepth stops the parse.
// nlohmann's json_sax declares its moves noexcept; the members' moves
// (a json value, a hash map, strings) do not throw.
// NOLINTNEXTLINE(bugprone-exception-escape)
class DomBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::unordered_map<std::string, std::string> floatText;  // by path
  bool tooDeep = false;
  std::size_t errorPosition = 0;  // nlohmann's count of characters read
  std::string errorWhat;

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t &text) override {
    add(value);
    floatText.emplace(currentPath(), text);
    return true;
  }
  bool string(string_t &value) override { return add(std::move(value)); }
  bool binary(binary_t &value) override { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t &name) override {
    // Appended to the entries directly: ordered_map's own insertion would
    // find an earlier field of the same name and overwrite it.
    auto &fields = stack_.back()->get_ref<Json::object_t &>();
    fields.Json::object_t::Container::emplace_back(std::move(name), nullptr);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string &,
                   const nlohmann::detail::exception &error) override {
    errorPosition = position;
    errorWhat = error.what();
    return false;
  }

 private:
  // Puts a value in the innermost open container (or makes it the root);
  // true, for the event handlers to return.
  bool add(Json value) { return place(std::move(value)) != nullptr; }
  Json *place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json &top = *stack_.back();
    if (top.is_array()) {
      auto &elements = top.get_ref<Json::array_t &>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json &slot = top.get_ref<Json::object_t &>().back().second;
    slot = std::move(value);
    return &slot;
  }

  // Only the innermost container grows while a child is open, so the
  // pointers on the stack stay valid.
  bool open(Json container) {
    if (stack_.size() >= kMaxDepth) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // The path of the value just added, written as Path::str writes it.
  std::string currentPath() const {
    std::string out;
    for (const Json *container : stack_) {
      if (container->is_array()) {
        Path::appendStep(out, Path{nullptr, {}, container->size() - 1, true});
      } else {
        Path::appendStep(
            out,
            Path{nullptr, container->get_ref<const Json::object_t &>().back().first, 0, false});
      }
    }
    return out;
  }

  std::vector<Json *> stack_;
};

// Line and column (1-based) of the character at `offset`; an offset at the
// end gives the column after the last character.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return {line, column};
}

// The offset of the first bracket that opens level kMaxDepth + 1. Called
// once the parser has stopped there, so the text before it is valid JSON
// and a plain scan outside strings finds the same bracket.
std::size_t tooDeepOffset(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// The search resumes after the inserted text, so the replacement is not itself searched. `from`
// must not be empty.
void replaceAll(std::string &text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// nlohmann's message without its prefix, in plainer words: "[json.exception.
// parse_error.101] parse error at line 1, column 7: syntax error while
// parsing value - unexpected '}'; expected '[', '{', or a literal" becomes
// "unexpected '}'; expected a value".
std::string syntaxCause(std::string what) {
  if (!what.empty() && what.front() == '[') {
    const std::size_t end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  // errorAt puts the line and column in front, so nlohmann's own are dropped here.
  if (what.starts_with("parse error")) {
    const std::size_t end = what.find(": ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  std::string context;
  if (what.starts_with("syntax error")) {
    const std::size_t dash = what.find(" - ");
    if (dash != std::string::npos) {
      const std::string head = what.substr(0, dash);
      const std::string_view lead = "syntax error while parsing ";
      if (head.starts_with(lead)) context = head.substr(lead.size());
      what.erase(0, dash + 3);
    }
  }
  if (what.starts_with("number overflow parsing ")) {
    what = "number " + what.substr(std::string_view("number overflow parsing ").size()) +
           " is out of range";
  }
  // Lexer errors end with the text read since some earlier token, which
  // says less than the line and column do.
  if (const std::size_t at = what.find("; last read: '"); at != std::string::npos) what.erase(at);
  if (what == "invalid literal") what = "not a valid value";
  // This must run before the general rewrites: it matches "expected string literal", which the one
  // for "string literal" below would already have shortened.
  if (context == "object key")
    replaceAll(what, "expected string literal", "expected a field name in quotes");
  if (context == "object") replaceAll(what, "expected '}'", "expected ',' or '}'");
  if (context == "array") replaceAll(what, "expected ']'", "expected ',' or ']'");
  replaceAll(what, "'[', '{', or a literal", "a value");
  replaceAll(what, "string literal", "string");
  replaceAll(what, "number literal", "number");
  replaceAll(what, "true literal", "true");
  replaceAll(what, "false literal", "false");
  replaceAll(what, "null literal", "null");
  replaceAll(what, "end of input", "end of file");
  return what;
}

}  // namespace

std::string Path::str() const {
  std::vector<const Path *> chain;
  for (const Path *p = this; p->parent != nullptr; p = p->parent) chain.push_back(p);
  std::string out;
  std::reverse(chain.begin(), chain.end());
  for (const Path *step : chain) appendStep(out, *step);
  return out;
}

void Path::appendStep(std::string &out, const Path &step) {
  if (step.isIndex) {
    out += '[' + std::to_string(step.index) + ']';
  } else {
    if (!out.empty()) out += '.';
    out += step.key;
  }
}

Document readDocument(std::string_view text, const std::string &name) {
  DomBuilder builder;
  if (Json::sax_parse(text.data(), text.data() + text.size(), &builder)) {
    return Document{std::move(builder.root), std::move(builder.floatText)};
  }
  std::size_t offset = 0;
  std::string cause;
  if (builder.tooDeep) {
    offset = tooDeepOffset(text);
    cause = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
  } else {
    // The position counts the characters read, the faulty one included.
    offset = builder.errorPosition == 0 ? 0 : builder.errorPosition - 1;
    cause = syntaxCause(builder.errorWhat);
  }
  const auto [line, column] = lineAndColumn(text, offset);
  throw InputError(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + cause);
}

}  // namespace cli::json_detail
