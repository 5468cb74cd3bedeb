#include "model/line_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

void writeLine(std::string_view text) {
  errno = 0;
  std::cout << text << '\n';
  std::cout.flush();
  if (!std::cout) {
    int error = errno;
    std::cerr << "binmoves: write error on standard output";
    if (error != 0) std::cerr << ": " << std::strerror(error);
    std::cerr << std::endl;
    std::exit(kWriteErrorStatus);
  }
}
