#include "model/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

void exitOutOfMemory() {
  // write(2) rather than a stream: a stream may need memory of its own.
  static constexpr char kMessage[] = "binmoves: out of memory\n";
  const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  static_cast<void>(written);  // nothing is left to report a failed write to
  std::_Exit(kOutOfMemoryStatus);
}

void exitOnOutOfMemory() { std::set_new_handler(exitOutOfMemory); }
