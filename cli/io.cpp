#include "cli/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/problem_json.h"

namespace cli {

std::string displayName(const std::string &path) { return path == "-" ? "<stdin>" : path; }

std::string readInput(const std::string &path) {
  errno = 0;
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
    if (std::cin.bad())
      throw InputError(displayName(path) + ": cannot read: " + std::strerror(errno));
    return text.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw InputError(path + ": cannot open: " + (error != 0 ? std::strerror(error) : "failed"));
  }
  text << in.rdbuf();
  if (in.bad()) throw InputError(path + ": cannot read: " + std::strerror(errno));
  return text.str();
}

void writeOutput(const std::string &path, std::string_view text) {
  errno = 0;
  if (path.empty()) {
    std::cout << text;
    std::cout.flush();
    if (!std::cout) {
      const int error = errno;
      throw OutputError(std::string("write error on standard output") +
                        (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
    return;
  }
  const std::string partial = path + ".partial";
  const auto fail = [&](const char *what) {
    const int error = errno;
    std::remove(partial.c_str());
    return OutputError(path + ": " + what +
                       (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  };
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw fail("cannot create");
    out << text;
    out.flush();
    if (!out) throw fail("write error");
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw fail("cannot rename into place");
}

}  // namespace cli
