// Preloaded into the program under test so that it draws a known problem:
// time() returns the value of BINMOVES_FIXED_TIME.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t *result) {
  const char *value = std::getenv("BINMOVES_FIXED_TIME");
  const time_t now = value != nullptr ? static_cast<time_t>(std::strtoll(value, nullptr, 10)) : 0;
  if (result != nullptr) *result = now;
  return now;
}
