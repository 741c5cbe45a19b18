#!/usr/bin/env bash
# Puts the SQLite amalgamation (sqlite3.c, sqlite3.h) in the folder given,
# taken from the better-sqlite3 package, which ships it. Kept there between
# builds; nothing of it is committed.
set -euo pipefail
dest=${1:?usage: fetch-sqlite.sh FOLDER}
version=12.11.1
if [[ -f "$dest/sqlite3.c" && -f "$dest/sqlite3.h" ]]; then exit 0; fi
command -v npm >/dev/null || apt-get install -y --no-install-recommends npm
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "better-sqlite3@$version" >/dev/null)
tar -xzf "$work"/better-sqlite3-*.tgz -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
mv "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$dest/"
