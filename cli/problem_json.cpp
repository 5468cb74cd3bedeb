#include "cli/problem_json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace cli {
namespace {

// Objects keep their fields in file order, so that faults are reported in
// the order a reader meets them.
using Json = nlohmann::ordered_json;

// Deeper files are refused while they are read: nlohmann's copy and dump
// recurse, and a file nested 100,000 deep overflows the stack there. A
// problem or plan file needs four levels.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxDimensions = 64;
constexpr std::size_t kMaxCount = std::numeric_limits<int32_t>::max();

std::string displayName(const std::string &fileName) {
  return fileName == "-" ? "<stdin>" : fileName;
}

// A place in the file, such as items[3].size[1]; built on the stack as the
// reader descends, and written out only for a message.
struct Path {
  const Path *parent = nullptr;
  std::string_view key;  // a field, when not isIndex
  std::size_t index = 0;
  bool isIndex = false;

  Path field(std::string_view name) const { return Path{this, name, 0, false}; }
  Path at(std::size_t i) const { return Path{this, {}, i, true}; }

  std::string str() const {
    std::vector<const Path *> chain;
    for (const Path *p = this; p->parent != nullptr; p = p->parent) chain.push_back(p);
    std::string out;
    std::reverse(chain.begin(), chain.end());
    for (const Path *step : chain) appendStep(out, *step);
    return out;
  }

  static void appendStep(std::string &out, const Path &step) {
    if (step.isIndex) {
      out += '[' + std::to_string(step.index) + ']';
    } else {
      if (!out.empty()) out += '.';
      out += step.key;
    }
  }
};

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

// Reads a whole document, or throws InputError for its syntax or depth.
DomBuilder readDocument(std::string_view text, const std::string &name) {
  DomBuilder builder;
  if (Json::sax_parse(text.data(), text.data() + text.size(), &builder)) return builder;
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

std::string inQuotes(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The checks shared by both readers: the messages, the fields of an object,
// numbers and ids.
class Reader {
 public:
  Reader(const std::string &fileName, const DomBuilder &document)
      : name_(displayName(fileName)), floatText_(document.floatText) {}

  [[noreturn]] void fail(const Path &path, const std::string &message) const {
    const std::string place = path.str();
    throw InputError(name_ + ": " + (place.empty() ? "" : place + ": ") + message);
  }

  // What a value is, for "expected ..., got WHAT".
  std::string describe(const Json &value, const Path &path) const {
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

  [[noreturn]] void wrongType(const Json &value, const Path &path,
                              const std::string &expected) const {
    fail(path, "expected " + expected + ", got " + describe(value, path));
  }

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
        std::string message = "unknown field " + inQuotes(name);
        if (const auto nearest = nearestField(name, known)) {
          message += "; did you mean " + inQuotes(*nearest) + "?";
        }
        fail(path, message);
      }
      const auto k = static_cast<std::size_t>(found - known.begin());
      if (seen[k]) fail(path, "field " + inQuotes(name) + " given twice");
      seen[k] = true;
      read(k, value, path.field(*found));
    }
  }

  static bool isNonNegativeInteger(const Json &value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
  }

  plan::Amount amount(const Json &value, const Path &path) const {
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

  static std::string idExpected() { return "a non-empty string or a non-negative integer"; }

  // Checks that `value` is an id: a non-empty string or a non-negative
  // integer.
  const Json &id(const Json &value, const Path &path) const {
    const bool valid = value.is_string() ? !value.get_ref<const std::string &>().empty()
                                         : isNonNegativeInteger(value);
    if (!valid) wrongType(value, path, idExpected());
    return value;
  }

  // A checked id as the problem keeps it.
  static nlohmann::json keptId(const Json &id) {
    if (id.is_string()) return id.get<std::string>();
    return id.get<uint64_t>();
  }

 private:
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

// The problem file, checked in this order: the top level's fields, then
// dimensions, capacity, bins and items (each by index, each object's fields
// in file order), then the start and target loads.
class ProblemReader : public Reader {
 public:
  ProblemReader(const std::string &fileName, const DomBuilder &document)
      : Reader(fileName, document), root_(document.root) {}

  ProblemFile read() {
    const Path top;
    if (!root_.is_object()) wrongType(root_, top, "an object with \"bins\" and \"items\"");
    const Json *dimensions = nullptr, *capacity = nullptr, *bins = nullptr, *items = nullptr;
    forEachField(root_, top, {"dimensions", "capacity", "bins", "items"}, false,
                 [&](std::size_t k, const Json &value, const Path &) {
                   const Json **slots[] = {&dimensions, &capacity, &bins, &items};
                   *slots[k] = &value;
                 });
    if (bins == nullptr) fail(top, "missing field \"bins\" (an array of bins)");
    if (items == nullptr) fail(top, "missing field \"items\" (an array of items)");

    if (dimensions != nullptr) readDimensions(*dimensions, top.field("dimensions"));
    problem().dimensions = static_cast<int32_t>(dims());
    if (capacity != nullptr) defaultCapacity_ = amounts(*capacity, top.field("capacity"));
    readBins(*bins, top.field("bins"));
    readItems(*items, top.field("items"));
    checkLoad(problem().start, "at the start");
    checkLoad(problem().target, "in the target");
    return std::move(file_);
  }

 private:
  plan::Problem &problem() { return file_.problem; }
  std::size_t dims() const {
    return file_.dimensionNames.empty() ? 1 : file_.dimensionNames.size();
  }

  void readDimensions(const Json &value, const Path &path) {
    const std::string expected = "an array of dimension names";
    if (!value.is_array()) wrongType(value, path, expected);
    if (value.empty()) {
      fail(path, "expected at least one name (leave the field out for a single unnamed dimension)");
    }
    if (value.size() > kMaxDimensions) {
      fail(path, std::to_string(value.size()) + " dimensions, more than the " +
                     std::to_string(kMaxDimensions) + " supported");
    }
    for (std::size_t d = 0; d < value.size(); ++d) {
      const Json &name = value[d];
      if (!name.is_string() || name.get_ref<const std::string &>().empty()) {
        wrongType(name, path.at(d), "a non-empty string");
      }
      const std::string &text = name.get_ref<const std::string &>();
      const auto earlier =
          std::find(file_.dimensionNames.begin(), file_.dimensionNames.end(), text);
      if (earlier != file_.dimensionNames.end()) {
        fail(path.at(d),
             "duplicate name " + inQuotes(text) + " (first at " +
                 path.at(static_cast<std::size_t>(earlier - file_.dimensionNames.begin())).str() +
                 ")");
      }
      file_.dimensionNames.push_back(text);
    }
  }

  std::string amountsExpected() const {
    if (file_.dimensionNames.empty()) return "a non-negative integer or an array of one";
    const std::size_t d = dims();
    return "an array of " + std::to_string(d) + " non-negative integer" + (d == 1 ? "" : "s") +
           ", one per dimension";
  }

  // A capacity or a size: a plain number is allowed for a single unnamed
  // dimension.
  std::vector<plan::Amount> amounts(const Json &value, const Path &path) const {
    if (file_.dimensionNames.empty() && value.is_number()) return {amount(value, path)};
    if (!value.is_array() || value.size() != dims()) wrongType(value, path, amountsExpected());
    std::vector<plan::Amount> out;
    out.reserve(value.size());
    for (std::size_t d = 0; d < value.size(); ++d) out.push_back(amount(value[d], path.at(d)));
    return out;
  }

  void guardCount(const Json &array, const Path &path, const char *what) const {
    if (array.size() > kMaxCount) {
      fail(path, std::to_string(array.size()) + " " + what + ", more than the " +
                     std::to_string(kMaxCount) + " supported");
    }
  }

  // Reads an id field and checks it against the ids before it.
  void readId(const Json &value, const Path &fieldPath, const Path &entryPath, IdIndex &index,
              std::vector<nlohmann::json> &ids, int32_t number, const Path &arrayPath) {
    nlohmann::json id = keptId(this->id(value, fieldPath));
    if (const auto first = index.add(id, number)) {
      fail(entryPath, "duplicate id " + idText(id) + " (first at " +
                          arrayPath.at(static_cast<std::size_t>(*first)).str() + ")");
    }
    ids[static_cast<std::size_t>(number)] = std::move(id);
  }

  void readBins(const Json &bins, const Path &path) {
    if (!bins.is_array()) wrongType(bins, path, "an array of bins");
    guardCount(bins, path, "bins");
    const auto count = static_cast<int32_t>(bins.size());
    problem().binCount = count;
    problem().capacity.resize(static_cast<std::size_t>(count) * dims());
    file_.binIds.resize(static_cast<std::size_t>(count));
    binIndex_.reserve(bins.size());
    for (int32_t b = 0; b < count; ++b) {
      const Path binPath = path.at(static_cast<std::size_t>(b));
      const Json &bin = bins[static_cast<std::size_t>(b)];
      if (!bin.is_object()) wrongType(bin, binPath, "an object with \"id\" and \"capacity\"");
      bool hasId = false;
      std::optional<std::vector<plan::Amount>> capacity;
      forEachField(bin, binPath, {"id", "capacity"}, false,
                   [&](std::size_t k, const Json &value, const Path &fieldPath) {
                     if (k == 0) {
                       readId(value, fieldPath, binPath, binIndex_, file_.binIds, b, path);
                       hasId = true;
                     } else {
                       capacity = amounts(value, fieldPath);
                     }
                   });
      if (!hasId) fail(binPath, "missing field \"id\" (" + idExpected() + ")");
      if (!capacity) {
        if (!defaultCapacity_) {
          fail(binPath, "missing field \"capacity\" (" + amountsExpected() +
                            "), and there is no top-level \"capacity\"");
        }
        capacity = defaultCapacity_;
      }
      std::copy(capacity->begin(), capacity->end(),
                problem().capacity.begin() + static_cast<std::ptrdiff_t>(b * dims()));
    }
  }

  int32_t binNamed(const Json &value, const Path &path) const {
    const auto number = binIndex_.find(id(value, path));
    if (!number) fail(path, "no bin has id " + idText(keptId(value)));
    return *number;
  }

  void readItems(const Json &items, const Path &path) {
    if (!items.is_array()) wrongType(items, path, "an array of items");
    guardCount(items, path, "items");
    const auto count = static_cast<int32_t>(items.size());
    plan::Problem &p = problem();
    p.itemCount = count;
    p.size.resize(static_cast<std::size_t>(count) * dims());
    p.start.assign(static_cast<std::size_t>(count), -1);
    p.target.assign(static_cast<std::size_t>(count), -1);
    p.pinned.assign(static_cast<std::size_t>(count), 0);
    file_.itemIds.resize(static_cast<std::size_t>(count));
    itemIndex_.reserve(items.size());
    for (int32_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const Path itemPath = path.at(at);
      const Json &item = items[at];
      if (!item.is_object()) {
        wrongType(item, itemPath, "an object with \"id\", \"size\" and \"from\"");
      }
      bool hasId = false, hasSize = false, hasTo = false;
      forEachField(item, itemPath, {"id", "size", "from", "to", "pinned"}, false,
                   [&](std::size_t k, const Json &value, const Path &fieldPath) {
                     switch (k) {
                       case 0:
                         readId(value, fieldPath, itemPath, itemIndex_, file_.itemIds, i, path);
                         hasId = true;
                         break;
                       case 1: {
                         const auto size = amounts(value, fieldPath);
                         std::copy(size.begin(), size.end(),
                                   p.size.begin() + static_cast<std::ptrdiff_t>(at * dims()));
                         hasSize = true;
                         break;
                       }
                       case 2:
                         p.start[at] = binNamed(value, fieldPath);
                         break;
                       case 3:
                         p.target[at] = binNamed(value, fieldPath);
                         hasTo = true;
                         break;
                       default:
                         if (!value.is_boolean()) wrongType(value, fieldPath, "true or false");
                         p.pinned[at] = value.get<bool>() ? 1 : 0;
                     }
                   });
      if (!hasId) fail(itemPath, "missing field \"id\" (" + idExpected() + ")");
      if (!hasSize) fail(itemPath, "missing field \"size\" (" + amountsExpected() + ")");
      if (p.start[at] < 0)
        fail(itemPath, "missing field \"from\" (the id of the bin it starts in)");
      if (!hasTo) p.target[at] = p.start[at];
      if (p.pinned[at] != 0 && p.target[at] != p.start[at]) {
        fail(itemPath, "pinned, but \"to\" (" +
                           idText(file_.binIds[static_cast<std::size_t>(p.target[at])]) +
                           ") differs from \"from\" (" +
                           idText(file_.binIds[static_cast<std::size_t>(p.start[at])]) + ")");
      }
    }
  }

  void checkLoad(const std::vector<int32_t> &assignment, const char *when) {
    const auto overload = plan::firstOverload(problem(), assignment);
    if (!overload) return;
    fail(Path{}, "bin " + idText(file_.binIds[static_cast<std::size_t>(overload->bin)]) + ": " +
                     dimensionName(file_, overload->dimension) + " " +
                     plan::toDecimal(overload->load) + " over capacity " +
                     std::to_string(overload->capacity) + " " + when);
  }

  const Json &root_;
  ProblemFile file_;
  std::optional<std::vector<plan::Amount>> defaultCapacity_;
  IdIndex binIndex_, itemIndex_;
};

// A plan file: only `moves`, the three ids of each move and its wave, if
// any, are read.
class PlanReader : public Reader {
 public:
  // A wave number: a whole number from 1.
  int32_t wave(const Json &value, const Path &path) const {
    if (isNonNegativeInteger(value) && value.get<uint64_t>() >= 1 &&
        value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      return static_cast<int32_t>(value.get<uint64_t>());
    wrongType(value, path, "a wave number from 1");
  }

  PlanReader(const std::string &fileName, const DomBuilder &document, const ProblemFile &problem)
      : Reader(fileName, document), root_(document.root) {
    bins_.reserve(problem.binIds.size());
    items_.reserve(problem.itemIds.size());
    for (std::size_t b = 0; b < problem.binIds.size(); ++b)
      bins_.add(problem.binIds[b], static_cast<int32_t>(b));
    for (std::size_t i = 0; i < problem.itemIds.size(); ++i) {
      items_.add(problem.itemIds[i], static_cast<int32_t>(i));
    }
  }

  PlanFile read() {
    const Path top;
    const std::string expected = "an object with \"moves\"";
    if (!root_.is_object()) wrongType(root_, top, expected);
    const Json *moves = nullptr;
    forEachField(root_, top, {"moves"}, true,
                 [&](std::size_t, const Json &value, const Path &) { moves = &value; });
    if (moves == nullptr) {
      fail(top,
           "missing field \"moves\" (an array of moves, each with \"item\", \"from\" and \"to\")");
    }
    const Path movesPath = top.field("moves");
    if (!moves->is_array()) wrongType(*moves, movesPath, "an array of moves");
    PlanFile plan;
    plan.moves.reserve(moves->size());
    plan.unknown.reserve(moves->size());
    for (std::size_t m = 0; m < moves->size(); ++m) {
      const Path movePath = movesPath.at(m);
      const Json &move = (*moves)[m];
      const std::string moveExpected = "an object with \"item\", \"from\" and \"to\"";
      if (!move.is_object()) wrongType(move, movePath, moveExpected);
      std::array<const Json *, 4> fields{};
      const std::vector<std::string_view> names = {"item", "from", "to", "wave"};
      forEachField(move, movePath, names, true,
                   [&](std::size_t k, const Json &value, const Path &) { fields[k] = &value; });
      plan::Move out{-1, -1, -1};
      PlanFile::Unknown unknown;
      int32_t *numbers[] = {&out.item, &out.from, &out.to};
      std::string *texts[] = {&unknown.item, &unknown.from, &unknown.to};
      for (std::size_t k = 0; k < 3; ++k) {
        if (fields[k] == nullptr)
          fail(movePath, "missing field " + inQuotes(names[k]) + " (" + idExpected() + ")");
        const Json &id = this->id(*fields[k], movePath.field(names[k]));
        const auto number = (k == 0 ? items_ : bins_).find(id);
        if (number) {
          *numbers[k] = *number;
        } else {
          *texts[k] = idText(keptId(id));
        }
      }
      plan.moves.push_back(out);
      plan.unknown.push_back(std::move(unknown));
      // Waves are all or nothing: a plan either has them or it has none.
      if ((fields[3] != nullptr) != (m == 0 ? fields[3] != nullptr : !plan.waves.empty())) {
        fail(movePath, fields[3] != nullptr ? "field \"wave\" given, but moves[0] has none"
                                            : "missing field \"wave\" (moves[0] has one)");
      }
      if (fields[3] != nullptr) plan.waves.push_back(wave(*fields[3], movePath.field("wave")));
    }
    return plan;
  }

 private:
  const Json &root_;
  IdIndex bins_, items_;
};

}  // namespace

ProblemFile parseProblem(std::string_view text, const std::string &fileName) {
  const DomBuilder document = readDocument(text, displayName(fileName));
  return ProblemReader(fileName, document).read();
}

PlanFile parsePlan(std::string_view text, const std::string &fileName, const ProblemFile &problem) {
  const DomBuilder document = readDocument(text, displayName(fileName));
  return PlanReader(fileName, document, problem).read();
}

std::string idText(const nlohmann::json &id) {
  return id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dimensionName(const ProblemFile &problem, int32_t dimension) {
  const auto d = static_cast<std::size_t>(dimension);
  if (d < problem.dimensionNames.size()) return problem.dimensionNames[d];
  if (problem.problem.dimensions == 1) return "load";
  return "dimension " + std::to_string(dimension + 1);
}

}  // namespace cli
