#!/usr/bin/env bash
# Builds the unit tests with UndefinedBehaviorSanitizer (TARVELO_UBSAN: the
# first report ends the run) in build-ubsan/ and runs them once: misaligned
# reads of the packed scan entries, overflows and the like fail it. Not part
# of the test run (a second full build); run it before a change to the entry
# layout or the walk lands.
#   bash scripts/ubsan.sh [GTEST_FILTER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=build-ubsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_UBSAN=ON -DTARVELO_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvelo_tests
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/tarvelo_tests" --gtest_filter="${1:-*}"
