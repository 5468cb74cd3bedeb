// Files in and out for binmoves-plan. "-" names standard input, and for
// output standard output (so does an empty output path). Output is written
// whole, after the work is done.
//
// writeOutput never destroys what is at the path:
// - anything that is not a regular file (a FIFO, a device, /dev/stdout) is
//   opened for writing as it is and written straight through; a path that
//   is this process's standard output or error is written to that stream;
// - a regular file or a new path gets the text under a unique temporary
//   name in the destination's folder (created O_EXCL, never through a
//   symlink), which is renamed into place once complete; a symlink to a
//   regular file is followed, so the link stays and its target is replaced;
//   the file keeps its mode (a new one gets 0666 less the umask);
// - a regular file with more than one hard link is rewritten in place, so
//   that it keeps its links: space for the text is reserved first, so a full
//   disk fails before a byte changes;
// - a destination we may not write is refused as cp refuses it; as root,
//   who may write anything, a file with no write bit in its mode counts as
//   read-only;
// - on any failure, and on SIGINT, SIGTERM or SIGHUP while it exists, the
//   temporary file is removed. SIGXFSZ is ignored, so passing the file size
//   limit is a write error like any other.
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

// Throws InputError when `output` names the same file (device and inode)
// as `input`, which writing would destroy. Standard streams pass.
void refuseOutputOverInput(const std::string &output, const std::string &input);

// Writes `text` to `path` as the header says, or to standard output when
// `path` is empty or "-", and flushes it; throws OutputError naming the
// file and the cause.
void writeOutput(const std::string &path, std::string_view text);

}  // namespace cli
