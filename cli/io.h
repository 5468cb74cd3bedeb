// Files in and out for binmoves-plan. "-" names standard input; an empty
// output path names standard output. Input is read in blocks as the reader
// asks for it, so that it never needs the whole text at once. Output is
// written whole, after the work is done, so a failed run leaves no partial
// file behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cli {

// Writing failed: the message is complete and ready for standard error.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file open for reading: `path`, or standard input for "-". Anything
// that reads as a stream will do (a regular file, a pipe, a FIFO, a device);
// the constructor throws InputError "PATH: cannot open: CAUSE" for a file it
// cannot open and "PATH: is a folder" for a folder.
class InputFile {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit InputFile(const std::string &path);
  ~InputFile();  // closes the file; standard input stays open
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  // The file as messages name it.
  const std::string &name() const { return name_; }

  // Reads at most `size` bytes into `buffer`, waiting for them if need be;
  // returns 0 at the end of the file. Throws InputError "NAME: cannot read:
  // CAUSE", or ReadTimeLimit once `deadline` has passed (also while waiting
  // on a pipe).
  std::size_t read(char *buffer, std::size_t size, const std::optional<Deadline> &deadline);

 private:
  std::string name_;
  int fd_ = -1;
  bool regular_ = false;  // a regular file never makes a reader wait
};

// The name messages use for `path`.
std::string displayName(const std::string &path);

// Writes `text` to `path`, or to standard output when `path` is empty, and
// flushes it; throws OutputError naming the file and cause. A file is
// written under a temporary name beside it and renamed into place.
void writeOutput(const std::string &path, std::string_view text);

}  // namespace cli
