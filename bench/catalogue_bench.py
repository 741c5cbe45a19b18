#!/usr/bin/env python3
"""What the scan catalogue's row costs a stored scan: `tarvelo TREE /sqlite`
and `tarvelo TREE /odbc` (PostgreSQL through psqlODBC, when the test services
run: TARVELO_PG_*) on one synthetic tree, with the catalogue on (the default)
and with Catalogue=0 in custom.ini, alternating in the same run, ROUNDS
rounds; the median and best seconds of each, the rows per second and the
ratio of the two. The machine is shared and noisy: only the ratio holds.

    python3 bench/catalogue_bench.py [--entries 100000] [--rounds 7] [--bin build/tarvelo]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fleet_bench import pg_env, psql  # noqa: E402
from scan_bench import build_tree  # noqa: E402


def install(tarvelo, folder, ini):
    os.makedirs(folder)
    shutil.copy2(tarvelo, folder)
    for sub in ("data", "help"):
        shutil.copytree(os.path.join(os.path.dirname(tarvelo), sub), os.path.join(folder, sub))
    with open(os.path.join(folder, "custom.ini"), "w") as f:
        f.write("\r\n".join(["[Main]"] + ini) + "\r\n")
    return os.path.join(folder, "tarvelo")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tarvelo"))
    args = ap.parse_args()
    tarvelo = os.path.abspath(args.bin)
    work = tempfile.mkdtemp(prefix="catalogue-bench-")
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        entries = build_tree(tree, args.entries)
        stores = [("SQLite", "/sqlite", [])]
        if pg_env():
            database = "catalogue_bench"
            psql('DROP DATABASE IF EXISTS "%s"' % database, "postgres")
            psql('CREATE DATABASE "%s"' % database, "postgres")
            parts = [p for p in os.environ["TARVELO_PG_CONNECTION"].split(";")
                     if p and not p.lower().startswith("database=")]
            stores.append(("PostgreSQL", "/odbc", ["useodbc=1", "connectionstring=" +
                                                   ";".join(parts + ["Database=" + database])]))
        else:
            print("(PostgreSQL left out: source scripts/test-services.sh and start_test_services)")
        results = []
        for store, switch, ini in stores:
            runs = {}
            for catalogue in ("1", "0"):
                home = os.path.join(work, "%s-%s" % (store, catalogue))
                binary = install(tarvelo, os.path.join(home, "install"),
                                 ini + ["Catalogue=" + catalogue, "DataPath=" + home])
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".c"),
                           XDG_STATE_HOME=os.path.join(home, ".s"))
                runs[catalogue] = (binary, env, [])
            for _ in range(args.rounds):
                for catalogue in ("1", "0"):
                    binary, env, seconds = runs[catalogue]
                    # Scans of one folder in one second would share their table names.
                    time.sleep(1.01 - time.time() % 1)
                    t = time.perf_counter()
                    run = subprocess.run([binary, tree, switch, "/o"], env=env,
                                         capture_output=True)
                    if run.returncode != 0:
                        sys.exit("failed: %s %s\n%s" % (binary, switch, run.stderr.decode()))
                    seconds.append(time.perf_counter() - t)
            on, off = runs["1"][2], runs["0"][2]
            results.append((store, on, off))
        if len(stores) > 1:
            psql('DROP DATABASE IF EXISTS "catalogue_bench"', "postgres")
    finally:
        shutil.rmtree(work, True)
    print("| store | entries | catalogue | median s | best s | rows/s (median) |")
    print("|---|---|---|---|---|---|")
    for store, on, off in results:
        for label, s in (("on", on), ("Catalogue=0", off)):
            print("| %s | %d | %s | %.3f | %.3f | %.0f |" % (
                store, entries, label, statistics.median(s), min(s), entries / statistics.median(s)))
        print("| %s | | on / off | %.3f | %.3f | |" % (
            store, statistics.median(on) / statistics.median(off), min(on) / min(off)))


if __name__ == "__main__":
    main()
