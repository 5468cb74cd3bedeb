#include "cli/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/problem_json.h"

namespace cli {

std::string displayName(const std::string &path) { return path == "-" ? "<stdin>" : path; }

InputFile::InputFile(const std::string &path) : name_(displayName(path)) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
  } else {
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw InputError(name_ + ": cannot open: " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    const int error = errno;
    if (fd_ != STDIN_FILENO) ::close(fd_);
    throw InputError(name_ + ": cannot open: " + std::strerror(error));
  }
  if (S_ISDIR(status.st_mode)) {
    if (fd_ != STDIN_FILENO) ::close(fd_);
    throw InputError(name_ + ": is a folder");
  }
  regular_ = S_ISREG(status.st_mode);
}

InputFile::~InputFile() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

std::size_t InputFile::read(char *buffer, std::size_t size,
                            const std::optional<Deadline> &deadline) {
  using std::chrono::steady_clock;
  while (true) {
    if (deadline) {
      const auto left = *deadline - steady_clock::now();
      if (left <= steady_clock::duration::zero()) throw ReadTimeLimit(name_);
      if (!regular_) {
        // A pipe may keep the reader waiting: wait no longer than the limit.
        pollfd ready{fd_, POLLIN, 0};
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(ms, 1000)));
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        if (polled < 0) throw InputError(name_ + ": cannot read: " + std::strerror(errno));
      }
    }
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw InputError(name_ + ": cannot read: " + std::strerror(errno));
  }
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
