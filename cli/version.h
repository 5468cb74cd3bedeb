// The version binmoves-plan --version prints. The build may set it from the
// project's version; otherwise this constant is the one place it is kept.
#pragma once

#ifndef BINMOVES_PLAN_VERSION
#define BINMOVES_PLAN_VERSION "0.1.0"
#endif

namespace cli {

inline constexpr const char *kVersion = BINMOVES_PLAN_VERSION;

}  // namespace cli
