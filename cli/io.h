// Files in and out for binmoves-plan. "-" names standard input; an empty
// output path names standard output. Output is written whole, after the
// work is done, so a failed run leaves no partial file behind it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace cli {

// Writing failed: the message is complete and ready for standard error.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole content of `path`; throws InputError naming the file and cause.
std::string readInput(const std::string &path);

// The name messages use for `path`.
std::string displayName(const std::string &path);

// Writes `text` to `path`, or to standard output when `path` is empty, and
// flushes it; throws OutputError naming the file and cause. A file is
// written under a temporary name beside it and renamed into place.
void writeOutput(const std::string &path, std::string_view text);

}  // namespace cli
