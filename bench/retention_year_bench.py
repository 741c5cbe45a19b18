#!/usr/bin/env python3
"""A year of nightly scans with and without keep rules: `tarvelo TREE /sqlite`
once a day for DAYS days (the clock set by libfaketime to each day's 03:00 UTC),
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

Then the same store is run a few more days at three lengths of history
(the year, only its last 30 days, nine more years before it), in turns, to
show that the length of the history alone costs a run nothing.

The year took about half an hour on a shared 2-core machine, and 4.5 GB of disk
(the databases without a rule); with --work DIR it keeps all in DIR and,
given again, goes on from the last day it finished.

    python3 bench/retention_year_bench.py [--entries 100000] [--days 365] [--bin build/tarvelo] [--work DIR]
"""
import argparse
import csv
import os
import pickle
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_bench import build_tree  # noqa: E402

DAY = 86400
START = 1767236400  # 2026-01-01 03:00 UTC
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


def install(work, binary):
    """A copy of the program and its data in the work folder: a run that goes
    on for hours must not pick up a relinked build halfway."""
    folder = os.path.join(work, "install")
    if not os.path.exists(os.path.join(folder, "tarvelo")):
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(binary, folder)
        for sub in ("data", "help"):
            src = os.path.join(os.path.dirname(binary), sub)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(folder, sub))
    return os.path.join(folder, "tarvelo")


VARIANTS = [("no rule", []), ("daily=14 weekly=8 monthly=12", [RULES])]
RULED = VARIANTS[1][0]


class Journal:
    """Every run's seconds and database size in days.csv of the work folder,
    and the day the tree was last changed with the random state after it,
    so a cut run goes on where it stopped (python3 ... --work DIR again)."""

    def __init__(self, work):
        self.path = os.path.join(work, "days.csv")
        self.state_path = os.path.join(work, "state.pickle")
        self.rows = {}
        if os.path.exists(self.path):
            with open(self.path, newline="") as f:
                for day, name, seconds, size, kept in csv.reader(f):
                    self.rows[(int(day), name)] = (float(seconds), int(size), int(kept))

    def add(self, day, name, seconds, size=0, kept=0):
        self.rows[(day, name)] = (seconds, size, kept)
        with open(self.path, "a", newline="") as f:
            csv.writer(f).writerow([day, name, "%.4f" % seconds, size, kept])

    def state(self):
        if not os.path.exists(self.state_path):
            return None
        with open(self.state_path, "rb") as f:
            return pickle.load(f)

    def save_state(self, state):
        with open(self.state_path + ".new", "wb") as f:
            pickle.dump(state, f)
        os.replace(self.state_path + ".new", self.state_path)


def kept_scans(home):
    db = sqlite3.connect(database(home))
    try:
        return db.execute("SELECT COUNT(*) FROM TarveloScans WHERE COALESCE(DetailRemoved, 0) = 0").fetchone()[0]
    finally:
        db.close()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--days", type=int, default=365)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tarvelo"))
    ap.add_argument("--work", help="folder that keeps the tree, the databases and the journal; "
                    "given again, the run goes on from the last day it finished (kept afterwards)")
    args = ap.parse_args()
    if not FAKETIME:
        sys.exit("libfaketime is needed (package faketime)")
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="retention-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        measure(args, work)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


def measure(args, work):
    tarvelo = install(work, os.path.abspath(args.bin))
    marks = sorted({d for d in (30, 90, args.days) if d <= args.days})
    # The floor (the scan without a database) is run at the marks and over the
    # first and the last 30 days, where the medians are compared.
    window = min(30, args.days)
    floor_days = set(marks) | set(range(1, window + 1)) | set(range(args.days - window + 1, args.days + 1))
    tree = os.path.join(work, "tree")
    homes = {name: os.path.join(work, "home%d" % i) for i, (name, _) in enumerate(VARIANTS)}
    journal = Journal(work)
    state = journal.state()
    if state is None:
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
        build_tree(tree, args.entries)
        for h in homes.values():
            shutil.rmtree(h, ignore_errors=True)
            os.makedirs(h)
        state = {"entries": args.entries, "day": 0, "random": random.Random(7).getstate()}
        journal.save_state(state)
    elif state["entries"] != args.entries:
        sys.exit("%s holds a tree of %d entries" % (work, state["entries"]))
    rnd = random.Random()
    # Both variants scan the same tree each day, one after the other, so the
    # machine's noise falls on both alike.
    for day in range(state["day"] + 1, args.days + 1):
        rnd.setstate(state["random"])
        change_a_little(tree, day, rnd)
        when = START + (day - 1) * DAY
        if day in floor_days and (day, "floor") not in journal.rows:
            journal.add(day, "floor", run(tarvelo, homes[VARIANTS[0][0]], when, tree, "/o"))
        for name, switches in VARIANTS:
            if (day, name) in journal.rows:
                continue  # stored before the cut
            seconds = run(tarvelo, homes[name], when, tree, "/sqlite", "/o", *switches)
            journal.add(day, name, seconds, os.path.getsize(database(homes[name])),
                        kept_scans(homes[name]) if name == RULED else day)
        state = dict(state, day=day, random=rnd.getstate())
        journal.save_state(state)
        if day % 10 == 0:
            print("day %d" % day, file=sys.stderr, flush=True)
    report(args, work, tarvelo, tree, homes, journal, marks, window)


def report(args, work, tarvelo, tree, homes, journal, marks, window):
    rows = journal.rows
    last = START + (args.days - 1) * DAY
    growth = os.path.join(work, "growth.csv")
    if not os.path.exists(growth):  # made once: it stores a scan too
        # Written beside it first (the ending names the form), so a cut run
        # leaves no half file.
        partial = os.path.join(work, "growth-partial.csv")
        run(tarvelo, homes[RULED], last + 3600, tree, "/sqlite", "/o", RULES, "/growth;" + partial)
        os.replace(partial, growth)

    print("Retention benchmark: %d entries, %d daily scans (%s)" % (args.entries, args.days, tarvelo))
    print()
    print("| rule | day | database | run (s) | run without database (s) | run / floor |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, _ in VARIANTS:
        for day in marks:
            seconds, size, _ = rows[(day, name)]
            floor = rows[(day, "floor")][0]
            print("| %s | %d | %.1f MB | %.2f | %.2f | %.2f |" % (
                name, day, size / 1e6, seconds, floor, seconds / floor))
    print()

    # The bound: (scans with detail + 2) x one scan, plus the catalogue, at
    # every day of the run with the rule.
    one_scan = rows[(1, RULED)][1]
    db = sqlite3.connect(database(homes[RULED]))
    catalogue = db.execute("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'Tarvelo%' OR name LIKE "
                           "'sqlite_autoindex_Tarvelo%'").fetchone()[0] if has_dbstat(db) else 0
    catalogue = catalogue or 0
    scans = db.execute("SELECT COUNT(*) FROM TarveloScans").fetchone()[0]
    series = db.execute("SELECT StartLocal, Bytes FROM TarveloScans ORDER BY StartUtc").fetchall()
    db.close()
    over = [d for d in range(1, args.days + 1)
            if rows[(d, RULED)][1] > (rows[(d, RULED)][2] + 2) * one_scan + catalogue]
    seconds, final, kept = rows[(args.days, RULED)]
    print("With the rule: %d scans in the catalogue, %d with their detail; the database is %.1f MB, "
          "the bound (%d + 2) x %.1f MB + catalogue %.2f MB = %.1f MB: %s; days over the bound: %s" % (
              scans, kept, final / 1e6, kept, one_scan / 1e6, catalogue / 1e6,
              ((kept + 2) * one_scan + catalogue) / 1e6,
              "within" if final <= (kept + 2) * one_scan + catalogue else "EXCEEDED",
              ", ".join(map(str, over)) or "none"))

    # A run's time against the history: medians over the first and the last
    # days, each over the floor of the same day.
    first = range(1, window + 1)
    end = range(args.days - window + 1, args.days + 1)
    for name, _ in VARIANTS:
        a = [rows[(d, name)][0] for d in first]
        b = [rows[(d, name)][0] for d in end]
        ra = [rows[(d, name)][0] / rows[(d, "floor")][0] for d in first]
        rb = [rows[(d, name)][0] / rows[(d, "floor")][0] for d in end]
        print("%s: median run days %d-%d %.2f s (%.2f x floor), days %d-%d %.2f s (%.2f x floor)" % (
            name, first[0], first[-1], median(a), median(ra), end[0], end[-1], median(b), median(rb)))
    fa = [rows[(d, "floor")][0] for d in first]
    fb = [rows[(d, "floor")][0] for d in end]
    print("floor: median days %d-%d %.2f s, days %d-%d %.2f s" % (
        first[0], first[-1], median(fa), end[0], end[-1], median(fb)))

    # The growth report of the last day: one point for every stored scan, on
    # every day, with the catalogue's byte count.
    with open(growth, encoding="utf-8", errors="replace") as f:
        points = [line for line in csv.reader(f) if line and line[0] == "scan"]
    days = sorted({p[1][:8] for p in points})
    expected_days = sorted({time.strftime("%Y%m%d", time.gmtime(START + d * DAY)) for d in range(args.days)})
    same_bytes = [int(p[6]) for p in points] == [b for _, b in series]
    print("Growth report of the last day: %d scans in its series (%d expected), %d days (%d expected)%s; "
          "bytes %s the catalogue's" % (len(points), args.days + 1, len(days), len(expected_days),
                                         "" if days == expected_days else " MISSING DAYS",
                                         "equal to" if same_bytes else "DIFFERENT FROM"))
    history_check(args, work, tarvelo, tree, homes[RULED])


def history_check(args, work, tarvelo, tree, home, rounds=9):
    """The same store at three lengths of history, run in turns on the same
    days so the machine's noise falls on all alike: as the year left it,
    with only its last 30 days in the catalogue, and with nine more years of
    scans before it. The scans with detail are the same in all three."""
    first_kept = START + (args.days - 30) * DAY
    stores = {}
    for name in ("the year", "its last 30 days", "ten years"):
        copy = os.path.join(work, "history-" + name.replace(" ", "-"))
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(home, copy)
        db = sqlite3.connect(database(copy))
        if name == "its last 30 days":
            db.execute("DELETE FROM TarveloScans WHERE StartUtc < ? AND COALESCE(DetailRemoved, 0) <> 0",
                       (first_kept,))
        elif name == "ten years":
            # One scan a day for nine years before the first, its detail
            # removed a day after it was made.
            row = db.execute("SELECT * FROM TarveloScans ORDER BY StartUtc LIMIT 1").fetchone()
            names = [d[0] for d in db.execute("SELECT * FROM TarveloScans LIMIT 0").description]
            at = {n: i for i, n in enumerate(names)}
            for day in range(1, 9 * 365 + 1):
                r = list(row)
                utc = START - day * DAY
                r[at["ScanId"]] = "%032x" % day
                r[at["StartUtc"]] = utc
                r[at["StartLocal"]] = int(time.strftime("%Y%m%d%H%M%S", time.gmtime(utc)))
                r[at["DetailRemoved"]] = utc + DAY
                db.execute("INSERT INTO TarveloScans VALUES (%s)" % ", ".join("?" * len(r)), r)
        db.commit()
        stores[name] = (copy, db.execute("SELECT COUNT(*) FROM TarveloScans").fetchone()[0])
        db.close()
    seconds = {name: [] for name in stores}
    for i in range(rounds):
        when = START + (args.days + 1 + i) * DAY
        for name, (copy, _) in stores.items():
            seconds[name].append(run(tarvelo, copy, when, tree, "/sqlite", "/o", RULES))
    print()
    print("The same run with the rule on %d more days, in turns on three lengths of history:" % rounds)
    print()
    print("| history in the catalogue | scans | median run (s) |")
    print("|---|---:|---:|")
    for name, (copy, scans) in stores.items():
        print("| %s | %d | %.2f |" % (name, scans, median(seconds[name])))
    for copy, _ in stores.values():
        shutil.rmtree(copy, ignore_errors=True)


def has_dbstat(db):
    try:
        db.execute("SELECT 1 FROM dbstat LIMIT 1").fetchall()
        return True
    except sqlite3.Error:
        return False


if __name__ == "__main__":
    main()
