// Line output: every line the program prints goes through writeLine.
//
// A line is written to standard output with its end of line and flushed at
// once. If standard output cannot be written (a full disk, a closed file), the
// program stops with a message on standard error and exit status 2, instead
// of carrying on as if its output had been delivered.
#pragma once

#include <string_view>

// Exit status of a run whose standard output could not be written.
inline constexpr int kWriteErrorStatus = 2;

void writeLine(std::string_view text);
