#!/usr/bin/env python3
"""A year of nightly scans with and without keep rules: `tarvelo TREE /sqlite`
once a day for DAYS days (the clock set by libfaketime to each day's 02:00),
on a tree of ENTRIES entries that changes a little every day (files grow,
a few are made and a few removed), once with no rule and once with
/keep:daily=14,weekly=8,monthly=12. Shown at days 30, 90 and DAYS: the
history database's size, the seconds of that day's run, and beside them
the run of the same scan without a database (/o only), the floor that
history adds to. The machine is shared and noisy: only ratios hold.

It checks what the keep rules promise: the database with them ends no
larger than (scans whose detail is kept + 2) x one scan's size plus the
catalogue; a run's time does not grow with the history; and the growth
report of the last day still has every day in its series.

    python3 bench/retention_year_bench.py [--entries 100000] [--days 365] [--bin build/tarvelo]
"""
import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_bench import build_tree  # noqa: E402

DAY = 86400
START = 1767236400  # 2026-01-01 02:00 UTC
RULES = "/keep:daily=14,weekly=8,monthly=12"
FAKETIME = next((os.path.join(d, "faketime", "libfaketimeMT.so.1") for d in
                 ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib")
                 if os.path.exists(os.path.join(d, "faketime", "libfaketimeMT.so.1"))), None)


def change_a_little(tree, day, rnd):
    """About 0.1 % of the files change a day: 60 grow, 20 are made, 10 go."""
    folders = sorted(d for d in os.listdir(tree))
    for _ in range(60):
        folder = os.path.join(tree, rnd.choice(folders))
        names = [n for n in os.listdir(folder) if not n.startswith("folder_")]
        if names:
            path = os.path.join(folder, rnd.choice(names))
            os.truncate(path, os.path.getsize(path) + rnd.randrange(1, 1 << 20))
    for i in range(20):
        path = os.path.join(tree, rnd.choice(folders), "new_%d_%d.log" % (day, i))
        with open(path, "wb") as f:
            f.truncate(rnd.randrange(1, 1 << 16))
    for _ in range(10):
        folder = os.path.join(tree, rnd.choice(folders))
        names = [n for n in os.listdir(folder) if n.startswith("new_")]
        if names:
            os.remove(os.path.join(folder, rnd.choice(names)))


def run(tarvelo, home, when, *args):
    env = dict(os.environ, HOME=home, TZ="UTC", LD_PRELOAD=FAKETIME, FAKETIME_FMT="%s",
               FAKETIME=str(when), FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")
    t = time.monotonic()
    proc = subprocess.run([tarvelo, *args], env=env, capture_output=True)
    seconds = time.monotonic() - t
    if proc.returncode != 0:
        sys.exit("tarvelo %s failed (%d): %s" % (" ".join(args), proc.returncode,
                                                 proc.stderr.decode(errors="replace")))
    return seconds


def database(home):
    return os.path.join(home, "quorvane", "FolderHistory", "Database", "Quorvane.db")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--days", type=int, default=365)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tarvelo"))
    args = ap.parse_args()
    if not FAKETIME:
        sys.exit("libfaketime is needed (package faketime)")
    tarvelo = os.path.abspath(args.bin)
    marks = sorted({d for d in (30, 90, args.days) if d <= args.days})
    work = tempfile.mkdtemp(prefix="retention-bench-")
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        build_tree(tree, args.entries)
        variants = [("no rule", []), ("daily=14 weekly=8 monthly=12", [RULES])]
        homes = {name: os.path.join(work, "home%d" % i) for i, (name, _) in enumerate(variants)}
        for h in homes.values():
            os.makedirs(h)
        rows = {}
        one_scan = {}
        rnd = random.Random(7)
        # Both variants scan the same tree each day, one after the other, so
        # the machine's noise falls on both alike.
        for day in range(1, args.days + 1):
            change_a_little(tree, day, rnd)
            when = START + (day - 1) * DAY
            floor = run(tarvelo, homes[variants[0][0]], when, tree, "/o") if day in marks else None
            for name, switches in variants:
                seconds = run(tarvelo, homes[name], when, tree, "/sqlite", "/o", *switches)
                size = os.path.getsize(database(homes[name]))
                if day == 1:
                    one_scan[name] = size
                if day in marks:
                    rows[(name, day)] = (size, seconds, floor)
            if day % 30 == 0:
                print("day %d" % day, file=sys.stderr, flush=True)
        last = START + (args.days - 1) * DAY
        growth = os.path.join(work, "growth.csv")
        ruled = variants[1][0]
        run(tarvelo, homes[ruled], last + 3600, tree, "/sqlite", "/o", RULES, "/growth;" + growth)

        print("Retention benchmark: %d entries, %d daily scans (%s)" % (args.entries, args.days, tarvelo))
        print()
        print("| rule | day | database | run (s) | run without database (s) | run / floor |")
        print("|---|---:|---:|---:|---:|---:|")
        for name, _ in variants:
            for day in marks:
                size, seconds, floor = rows[(name, day)]
                print("| %s | %d | %.1f MB | %.2f | %.2f | %.2f |" % (
                    name, day, size / 1e6, seconds, floor, seconds / floor))
        print()
        db = sqlite3.connect(database(homes[ruled]))
        kept = db.execute("SELECT COUNT(*) FROM TarveloScans WHERE COALESCE(DetailRemoved, 0) = 0").fetchone()[0]
        scans = db.execute("SELECT COUNT(*) FROM TarveloScans").fetchone()[0]
        catalogue = db.execute("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'Tarvelo%' OR name LIKE "
                               "'sqlite_autoindex_Tarvelo%'").fetchone()[0] if has_dbstat(db) else 0
        db.close()
        final = os.path.getsize(database(homes[ruled]))
        bound = (kept + 2) * one_scan[ruled] + (catalogue or 0)
        print("With the rule: %d scans in the catalogue, %d with their detail; the database is %.1f MB, "
              "the bound (%d + 2) x %.1f MB + catalogue %.2f MB = %.1f MB: %s" % (
                  scans, kept, final / 1e6, kept, one_scan[ruled] / 1e6, (catalogue or 0) / 1e6,
                  bound / 1e6, "within" if final <= bound else "EXCEEDED"))
        first, end = rows[(ruled, marks[0])], rows[(ruled, marks[-1])]
        print("Run time over floor, day %d to day %d with the rule: %.2f to %.2f" % (
            marks[0], marks[-1], first[1] / first[2], end[1] / end[2]))
        with open(growth, encoding="utf-8", errors="replace") as f:
            points = sum(1 for line in f if line.startswith("scan,"))
        print("Growth report of the last day: %d scans in its series (%d expected)" % (points, args.days + 1))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def has_dbstat(db):
    try:
        db.execute("SELECT 1 FROM dbstat LIMIT 1").fetchall()
        return True
    except sqlite3.Error:
        return False


if __name__ == "__main__":
    main()
