#!/usr/bin/env bash
# Cross-builds the Windows program and runs its unit and black-box tests under
# Wine, in a Wine prefix inside the build folder. The black-box tests compare
# with the Linux program of $TARVELO_BUILD_DIR (default build/), built first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/build-windows.sh --tests
absolute() { [[ $1 = /* ]] && echo "$1" || echo "$here/$1"; }
build=$(absolute "${TARVELO_WIN_BUILD_DIR:-build-win}")
export TARVELO_LINUX_BIN="$(absolute "${TARVELO_BUILD_DIR:-build}")/tarvelo"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all,err+module WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One persistent server for the whole run: without it every start waits for
# Wine's background processes, and they would keep the job open afterwards.
wineserver -p || true  # already running for this prefix is fine
cleanup() { wineserver -k || true; }
# The ODBC tests write through the host's drivers into the test services'
# PostgreSQL; scripts/run-tests.sh has started them already.
if [[ -z "${TARVELO_PG_CONNECTION:-}" ]]; then
  bash scripts/install-deps.sh --test
  source scripts/test-services.sh
  start_test_services
  cleanup() { wineserver -k || true; stop_test_services; }
fi
trap cleanup EXIT
wine cmd /c exit  # creates the prefix on the first run
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
