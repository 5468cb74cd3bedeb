#!/usr/bin/env bash
# Checks the format, builds and runs every test twice: in the optimised build
# (build/, preset release) and with AddressSanitizer, UndefinedBehaviorSanitizer
# and assertions (build-sanitize/, preset sanitize); runs clang-tidy over the
# sources; builds binmoves alone with the other packages hidden (build-minimal/,
# preset minimal); and builds the benchmarks (build-bench/, preset bench) and runs
# each of them once, briefly. The opt-in slow test runs with
# `ctest --preset slow` after the release build.
set -euo pipefail
cd "$(dirname "$0")"

for tool in cmake ninja g++ clang-format clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "test.sh: $tool is missing; install the Debian packages listed in README.md" >&2
    exit 1
  fi
done

jobs=$(nproc)

# The sources follow .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

cmake --preset release
cmake --build --preset release
ctest --preset release -j "$jobs"

# clang-tidy (.clang-tidy) over the sources, through the compile commands
# of the release build.
git ls-files -z '*.cpp' | xargs -0 -r -n 1 -P "$jobs" clang-tidy -p build --quiet

# binmoves alone, as on a machine with only cmake, ninja-build and g++: the
# other packages hidden, configuring names each one it lacks, and binmoves
# builds.
minimal_log=$(cmake --preset minimal 2>&1) || { echo "$minimal_log" >&2; exit 1; }
for package in libcli11-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev; do
  if ! grep -q "$package" <<<"$minimal_log"; then
    echo "$minimal_log" >&2
    echo "test.sh: configuring without $package does not name it" >&2
    exit 1
  fi
done
cmake --build --preset minimal --target binmoves

cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"

cmake --preset bench
cmake --build --preset bench
for bench in binmoves_bench plan_bench waves_bench; do
  ./build-bench/bench/"$bench" --benchmark_min_time=0.01
done
