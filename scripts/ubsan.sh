#!/usr/bin/env bash
# Builds the unit tests with UndefinedBehaviorSanitizer (TARVELO_UBSAN: the
# first report ends the run) in build-ubsan/ and runs them once: misaligned
# reads of the packed scan entries, overflows and the like fail it. With
# --e2e, builds the program too and runs every black-box test with it
# (TARVELO_BIN), the sanitizer's reports written to build-ubsan/reports/ and
# listed at the end. Not part of the test run (a second full build: about
# 25 minutes on 2 cores); run it before a change to the entry layout or the
# walk lands. test_out_of_memory fails under it: the sanitizer's runtime
# cannot start in the small address spaces that test gives the program.
#   bash scripts/ubsan.sh [--e2e] [GTEST_FILTER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
e2e=0
if [[ ${1:-} == --e2e ]]; then e2e=1; shift; fi
build=build-ubsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_UBSAN=ON -DTARVELO_TESTS=ON >/dev/null
targets=(tarvelo_tests)
if ((e2e)); then targets+=(tarvelo); fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/tarvelo_tests" --gtest_filter="${1:-*}"
((e2e)) || exit 0
reports="$here/$build/reports"
rm -rf "$reports" && mkdir -p "$reports"
failed=()
for t in tests/e2e/test_*.py; do
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan" TARVELO_BIN="$here/$build/tarvelo" \
    python3 "$t" >"$reports/$(basename "$t" .py).log" 2>&1 || failed+=("$(basename "$t")")
done
echo "tests that failed: ${failed[*]:-none}"
if compgen -G "$reports/ubsan.*" >/dev/null; then
  echo "UBSan reports:"; grep -h "runtime error" "$reports"/ubsan.* | sort | uniq -c
  exit 1
fi
echo "no UBSan report"
