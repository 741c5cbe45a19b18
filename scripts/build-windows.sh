#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 into build-win/ (or
# $TARVELO_WIN_BUILD_DIR): build-win/tarvelo.exe with data/ and help/ beside
# it; with --tests also the unit-test program that runs under Wine. Installs
# what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine wine64)
command -v cmake >/dev/null || need+=(cmake)
command -v npm >/dev/null || need+=(npm)
[[ -d /usr/src/googletest ]] || need+=(googletest)
if ((${#need[@]})); then
  apt-get update -qq
  # Without recommends Wine stays near 100 MB instead of pulling in media libraries.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
build=${TARVELO_WIN_BUILD_DIR:-build-win}
bash scripts/fetch-sqlite.sh .cache/sqlite
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j"$(nproc)" --target tarvelo
if [[ "${1:-}" == --tests ]]; then
  cmake --build "$build" -j"$(nproc)"
fi
