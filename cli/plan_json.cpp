// The plan reader behind parsePlan, declared in problem_json.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/io.h"
#include "cli/json_document.h"
#include "cli/json_reader.h"
#include "cli/problem_json.h"

namespace cli {
namespace json_detail {
namespace {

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

  PlanReader(const std::string &fileName, const Document &document, const ProblemFile &problem)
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
}  // namespace json_detail

PlanFile parsePlan(std::string_view text, const std::string &fileName, const ProblemFile &problem) {
  const json_detail::Document document = json_detail::readDocument(text, displayName(fileName));
  return json_detail::PlanReader(fileName, document, problem).read();
}

}  // namespace cli
