#!/usr/bin/env bash
# Builds Tarvelo and runs every test: unit tests and the black-box tests that
# drive the built program against real trees, SQLite, PostgreSQL and ODBC;
# then the same for the Windows program under Wine (TARVELO_SKIP_WINDOWS=1
# leaves that out).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh --test
build=${TARVELO_BUILD_DIR:-build}
# The benchmarks are built too (not run), so one that no longer compiles
# fails the tests instead of waiting for its next run.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVELO_TESTS=ON -DTARVELO_BENCH=ON
cmake --build "$build" -j"$(nproc)"
# Services the database tests need live only as long as this script.
if [[ -x scripts/test-services.sh ]]; then
  source scripts/test-services.sh
  start_test_services
  trap stop_test_services EXIT
fi
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# The .deb installs and runs (it needs root to install).
if [[ $(id -u) -eq 0 && "${TARVELO_SKIP_PACKAGE:-0}" != 1 ]]; then
  bash scripts/test-package.sh
fi
if [[ "${TARVELO_SKIP_WINDOWS:-0}" != 1 ]]; then
  bash scripts/test-windows.sh
fi
