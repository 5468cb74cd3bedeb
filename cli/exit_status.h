// The exit statuses of binmoves-plan, which scripts rely on; the README lists
// them.
#pragma once

namespace cli {

inline constexpr int kOk = 0;            // plan found, check passed, problem generated
inline constexpr int kBadInput = 1;      // invalid input or usage; nothing on stdout
inline constexpr int kWriteError = 2;    // output could not be written
inline constexpr int kNoPlan = 3;        // no plan exists
inline constexpr int kLimit = 4;         // a limit was reached, running out of memory included
inline constexpr int kPlanRejected = 5;  // check found the plan wrong

}  // namespace cli
