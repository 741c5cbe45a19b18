#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS
# (default 60), starting from the inputs of fuzz/seeds/<target>/ and what
# earlier runs found. Inputs that found a fault are kept in
# build-fuzz/findings/. Every target runs to its end; a summary says what each
# found, and the status is 1 when any found a fault.
# Not part of the test run: fuzzing is open-ended.
#   bash scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
seconds=${1:-60}
shift || true
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_FUZZ=ON -DTARVELO_TESTS=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$build/findings" "$build/tmp"
# The targets' own input files go to a folder of the build, not /tmp.
export TMPDIR=$here/$build/tmp
# Every target runs to its end whatever an earlier one found; each says what
# it found, and the status is 1 when any found a fault.
declare -A found
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== $t ($seconds s)"
  seeds=()
  [[ -d fuzz/seeds/$t ]] && seeds=("fuzz/seeds/$t")
  log="$build/findings/$t.log"
  status=0
  "$build/$t" -max_total_time="$seconds" -artifact_prefix="$build/findings/$t-" \
    -print_final_stats=1 "$build/corpus/$t" "${seeds[@]}" >"$log" 2>&1 || status=$?
  tail -4 "$log"
  if ((status == 0)); then
    found[$t]="nothing"
  else
    artifact=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | cut -d' ' -f5)
    found[$t]="a fault (exit $status)${artifact:+, input kept as $artifact}"
  fi
done
echo "== summary"
failed=0
for t in "${targets[@]}"; do
  echo "$t: ${found[$t]}"
  [[ ${found[$t]} == nothing ]] || failed=1
done
exit "$failed"
