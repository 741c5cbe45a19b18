#!/usr/bin/env bash
# Builds the .deb of the Linux build, installs it, runs the installed program
# from another folder and removes the package again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVELO_BUILD_DIR:-build}
[[ $build = /* ]] || build="$here/$build"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null)
deb=$(ls "$out"/tarvelo_*.deb)
dpkg-deb --contents "$deb" > "$out/contents"
grep -q './usr/share/tarvelo/data/languages/' "$out/contents" || { echo "no data in $deb"; exit 1; }
dpkg -i "$deb" >/dev/null
trap 'dpkg -r tarvelo >/dev/null || true; rm -rf "$out"' EXIT
cd /
status=0
tarvelo /usr/share /o || status=$?
[[ $status -eq 0 ]] || { echo "installed tarvelo exited with $status"; exit 1; }
summary=$(tarvelo /usr/share/tarvelo)
grep -q 'Files:' <<<"$summary" || { echo "installed tarvelo printed no summary: $summary"; exit 1; }
[[ ! -e /usr/bin/logs && ! -e /usr/share/tarvelo/logs ]] || { echo "installed tarvelo wrote beside itself"; exit 1; }
echo "package OK: $(basename "$deb")"
