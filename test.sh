#!/usr/bin/env bash
# Builds and runs every test twice: in the optimised build (build/), and under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")"

for tool in cmake ninja g++; do
  if ! command -v "$tool" >/dev/null; then
    echo "test.sh: $tool is missing; install the Debian packages listed in README.md" >&2
    exit 1
  fi
done

# The sources follow .clang-format; checked in a git checkout where
# clang-format is installed.
if command -v clang-format >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
fi

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINMOVES_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINMOVES_TESTS=ON \
  -DBINMOVES_SANITIZE=ON
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
