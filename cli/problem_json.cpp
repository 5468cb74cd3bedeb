#include "cli/problem_json.h"

namespace cli {

ProblemFile parseProblem(std::string_view, const std::string &fileName) {
  throw InputError(fileName + ": reading problem files is not built yet");
}

PlanFile parsePlan(std::string_view, const std::string &fileName, const ProblemFile &) {
  throw InputError(fileName + ": reading plan files is not built yet");
}

std::string idText(const nlohmann::json &id) { return id.dump(); }

std::string dimensionName(const ProblemFile &file, int32_t dimension) {
  if (!file.dimensionNames.empty()) return file.dimensionNames[dimension];
  return "size";
}

}  // namespace cli
