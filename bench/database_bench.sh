#!/usr/bin/env bash
# Runs the database benchmark against the SQLite history database, the SQLite
# ODBC driver, and two private PostgreSQL clusters on loopback: one with
# fsync off (as the tests run) and one with the server's default durability.
# Usage: bash bench/database_bench.sh [BUILD_DIR]   (built with -DTARVELO_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
source "$here/scripts/test-services.sh"

start_test_services --durable >/dev/null
durable_dir=$TARVELO_PG_DIR
durable=$TARVELO_PG_CONNECTION
trap 'TARVELO_PG_DIR=$durable_dir stop_test_services' EXIT
TARVELO_PG_DIR=
start_test_services >/dev/null
trap 'stop_test_services; TARVELO_PG_DIR=$durable_dir stop_test_services' EXIT

TARVELO_PG_DURABLE_CONNECTION=$durable "$build/database_bench"
