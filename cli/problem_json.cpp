#include "cli/problem_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "cli/display.h"
#include "cli/io.h"
#include "cli/json_document.h"
#include "cli/json_reader.h"

namespace cli {
namespace json_detail {
namespace {

constexpr std::size_t kMaxDimensions = 64;
constexpr std::size_t kMaxCount = std::numeric_limits<int32_t>::max();

// The problem file, checked in this order: the top level's fields, then
// dimensions, capacity, bins and items (each by index, each object's fields
// in file order), then the start and target loads.
class ProblemReader : public Reader {
 public:
  ProblemReader(const std::string &fileName, const Document &document)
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

}  // namespace
}  // namespace json_detail

ProblemFile parseProblem(std::string_view text, const std::string &fileName) {
  const json_detail::Document document = json_detail::readDocument(text, displayName(fileName));
  return json_detail::ProblemReader(fileName, document).read();
}

std::string idText(const nlohmann::json &id) { return quotedId(id); }

std::string dimensionName(const ProblemFile &problem, int32_t dimension) {
  const auto d = static_cast<std::size_t>(dimension);
  if (d < problem.dimensionNames.size()) return shownName(problem.dimensionNames[d]);
  if (problem.problem.dimensions == 1) return "load";
  return "dimension " + std::to_string(dimension + 1);
}

}  // namespace cli
